/*
 * Registers the event type once, on first call; the constructor only forwards.
 */
#include "datastruct/LoadSaveProgressEvent.h"

wxEventType GetLoadSaveProgressEventType() {
  static const wxEventType type = wxNewEventType();
  return type;
}

LoadSaveProgressEvent::LoadSaveProgressEvent(wxEventType type, int id) : wxEvent(id, type) {}

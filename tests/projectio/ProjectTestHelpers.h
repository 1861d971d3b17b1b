// Small helpers shared by the project file tests: hand-written project XML, a signal recorder
// and a progress-event recorder.
#pragma once

#include <wx/event.h>

#include <string>
#include <utility>
#include <vector>

#include "baselib/Signal.h"
#include "datastruct/LoadSaveProgressEvent.h"

// A project document: declaration, the root element with version 178 (or the given attributes),
// an empty game element and then body.
inline std::string ProjectDocument(const std::string& body, const std::string& root = "KestruneAdventure",
                                   const std::string& rootAttributes = "projectType=\"1\" revision=\"2\" version=\"178\"",
                                   bool withGame = true) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<" + root + " " + rootAttributes + ">\r\n";
  if (withGame) text += "<Game name=\"\" id=\"1\" order=\"1\" lastModified=\"-1\"></Game>\r\n";
  return text + body + "</" + root + ">\r\n";
}

class TSignalRecorder : public TSignalSlot {
 public:
  void OnSignal(const TSignal& request, TSignal& reply) override {
    received.push_back(request);
    reply.code = 0;
  }
  std::vector<TSignal> received;
};

// Collects the progress events sent to it: key and table id.
class TProgressRecorder : public wxEvtHandler {
 public:
  TProgressRecorder() {
    Bind(wxEventTypeTag<LoadSaveProgressEvent>(GetLoadSaveProgressEventType()), &TProgressRecorder::OnProgress, this);
  }
  std::vector<std::pair<std::wstring, int>> events;

 private:
  void OnProgress(LoadSaveProgressEvent& event) { events.emplace_back(event.GetKey(), event.GetTableId()); }
};

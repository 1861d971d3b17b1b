// Named events of a skeleton (EventData) and the event keys of event timelines (Event), which
// carry their own values, by default those of their data.
#pragma once

namespace spine {

struct EventData {
  char* name;
  int intValue;
  float floatValue;
  char* stringValue;  // owned, or null

  static EventData* Create(const char* name);
  static void Dispose(EventData* self);
};

struct Event {
  EventData* data;  // not owned
  int intValue;
  float floatValue;
  char* stringValue;  // owned, or null

  static Event* Create(EventData* data);
  static void Dispose(Event* self);
};

// A growable list of events fired during one apply (the events are not owned).
struct EventList {
  int count;
  int capacity;
  Event** items;

  void Add(Event* event);
  void Clear() { count = 0; }
  void Release();  // frees the storage
};

}  // namespace spine

/*
 * Allocates and frees event data and events, each freeing its own string value, and grows the list
 * of events fired during an apply. An event does not own its data, and EventList holds only
 * pointers, so Release frees the array but never the events.
 */
#include "ext/platforms/shared/spine/EventData.h"

#include <cstring>

#include "ext/platforms/shared/spine/extension.h"

namespace spine {

EventData* EventData::Create(const char* name) {
  EventData* self = SPINE_NEW(EventData);
  self->name = SPINE_STRDUP(name);
  return self;
}

void EventData::Dispose(EventData* self) {
  if (!self) return;
  SPINE_FREE(self->name);
  SPINE_FREE(self->stringValue);
  SPINE_FREE(self);
}

Event* Event::Create(EventData* data) {
  Event* self = SPINE_NEW(Event);
  self->data = data;
  return self;
}

void Event::Dispose(Event* self) {
  if (!self) return;
  SPINE_FREE(self->stringValue);
  SPINE_FREE(self);
}

void EventList::Add(Event* event) {
  if (count == capacity) {
    // Capacity starts at 16 and then doubles (16, 32, 64). If the new array is null, the event is
    // not added and the old storage is kept.
    const int newCapacity = capacity < 16 ? 16 : capacity * 2;
    Event** grown = SPINE_NEW_ARRAY(Event*, newCapacity);
    if (!grown) return;
    if (count) std::memcpy(grown, items, sizeof(Event*) * static_cast<size_t>(count));
    SPINE_FREE(items);
    items = grown;
    capacity = newCapacity;
  }
  items[count++] = event;
}

void EventList::Release() {
  SPINE_FREE(items);
  items = nullptr;
  count = capacity = 0;
}

}  // namespace spine

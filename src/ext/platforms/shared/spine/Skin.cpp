/*
 * Stores a skin's attachments in a singly linked list of entries, each keyed by slot index and
 * entry name, with each new entry put at the head. Lookups walk the whole list from the newest
 * entry. Dispose frees every entry together with its attachment and its name copy. AttachAll reads
 * the old skin's entries and looks up matching entries in this skin to swap what the skeleton's
 * slots show.
 */
#include "ext/platforms/shared/spine/Skin.h"

#include <cstring>

#include "ext/platforms/shared/spine/Attachment.h"
#include "ext/platforms/shared/spine/Skeleton.h"
#include "ext/platforms/shared/spine/Slot.h"
#include "ext/platforms/shared/spine/extension.h"

namespace spine {

Skin* Skin::Create(const char* name) {
  Skin* self = SPINE_NEW(Skin);
  self->name = SPINE_STRDUP(name);
  return self;
}

void Skin::Dispose(Skin* self) {
  if (!self) return;
  SkinEntry* entry = self->entries;
  while (entry) {
    SkinEntry* next = entry->next;
    Attachment::Dispose(entry->attachment);
    SPINE_FREE(entry->name);
    SPINE_FREE(entry);
    entry = next;
  }
  SPINE_FREE(self->name);
  SPINE_FREE(self);
}

void Skin::AddAttachment(int slotIndex, const char* entryName, Attachment* attachment) {
  SkinEntry* entry = SPINE_NEW(SkinEntry);
  entry->slotIndex = slotIndex;
  entry->name = SPINE_STRDUP(entryName);
  entry->attachment = attachment;
  // Because entries go in at the head, adding the same slot and name twice keeps both, and
  // GetAttachment returns the newer one.
  entry->next = entries;
  entries = entry;
}

Attachment* Skin::GetAttachment(int slotIndex, const char* entryName) const {
  // A null name returns null before strcmp could read it.
  if (!entryName) return nullptr;
  for (const SkinEntry* entry = entries; entry; entry = entry->next)
    if (entry->slotIndex == slotIndex && std::strcmp(entry->name, entryName) == 0) return entry->attachment;
  return nullptr;
}

// Counting skips other slots; with entries (newest first) slot 2 "a", slot 1 "b", slot 2 "c", slot
// 2 with n = 1 gives "c", and n = 2 gives null.
const char* Skin::GetAttachmentName(int slotIndex, int n) const {
  int i = 0;
  for (const SkinEntry* entry = entries; entry; entry = entry->next) {
    if (entry->slotIndex != slotIndex) continue;
    if (i == n) return entry->name;
    ++i;
  }
  return nullptr;
}

void Skin::AttachAll(Skeleton* skeleton, const Skin* oldSkin) const {
  if (!oldSkin) return;
  for (const SkinEntry* entry = oldSkin->entries; entry; entry = entry->next) {
    // Entries whose slot index falls outside the skeleton's slots are skipped rather than indexed.
    if (entry->slotIndex < 0 || entry->slotIndex >= skeleton->slotsCount) continue;
    Slot* slot = skeleton->slots[entry->slotIndex];
    // Pointers are compared, so only slots still showing that very attachment of the old skin
    // change; if this skin has no entry of that slot and name, the slot keeps the old attachment.
    if (slot->attachment != entry->attachment) continue;
    if (Attachment* attachment = GetAttachment(entry->slotIndex, entry->name)) slot->SetAttachment(attachment);
  }
}

}  // namespace spine

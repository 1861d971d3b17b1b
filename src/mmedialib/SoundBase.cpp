/*
 * Implements the library-independent part of the sound system over m_items, a list of owned
 * TSoundItem pointers kept in start order. Each public method takes the recursive lock, finds an
 * active item by id or by file, then calls the item's virtual operations and sets its paused,
 * stopped or fadeState flags. A fade starts with StartFade, moves on through repeated UpdateFade
 * calls that scale the gains by the elapsed time, and ends in UpdateFade or FinishFade. Both
 * remove the faded-out items, start the waiting fade-ins and reset the fade states.
 */
#include "mmedialib/SoundBase.h"

#include "baselib/Format.h"
#include "baselib/StringConv.h"

namespace {
using TLock = std::lock_guard<std::recursive_mutex>;

// A stopped cached item stays in the list but can no longer be found by id or by file.
bool Active(const TSoundItem* item) { return !item->finished && !item->stopped; }
const wchar_t* TrueFalse(bool b) { return b ? L"True" : L"False"; }
}  // namespace

TSoundBase::TSoundBase() = default;

TSoundBase::~TSoundBase() {
  // The concrete system stops and deletes every item first; whatever is left goes here.
  for (TSoundItem* item : m_items) delete item;
  m_items.clear();
}

size_t TSoundBase::GetItemCount() {
  TLock lock(m_lock);
  return m_items.size();
}

TSoundItem* TSoundBase::FindItemById(int id) {
  for (TSoundItem* item : m_items)
    if (Active(item) && item->id == id) return item;
  return nullptr;
}

// Compares the lowered key that SoundFileKey makes of name with each item's lowered file, so a
// difference in case alone still matches; the first active item in start order wins.
TSoundItem* TSoundBase::FindItemByFile(const std::wstring& name) {
  const std::wstring key = ToLower(SoundFileKey(name));
  for (TSoundItem* item : m_items)
    if (Active(item) && ToLower(item->file) == key) return item;
  return nullptr;
}

// Returns right after the erase, because the iterator is invalid from then on; a pointer that is
// not in the list is neither stopped nor deleted.
void TSoundBase::RemoveItem(TSoundItem* item) {
  for (auto it = m_items.begin(); it != m_items.end(); ++it) {
    if (*it != item) continue;
    item->Stop();
    delete item;
    m_items.erase(it);
    return;
  }
}

void TSoundBase::RemoveFadedOut() {
  for (auto it = m_items.begin(); it != m_items.end();) {
    TSoundItem* item = *it;
    if (item->fadeState == kItemFadeOut) {
      // Erases first and takes the next iterator from erase, so the loop goes on safely past the
      // deleted item.
      it = m_items.erase(it);
      item->Stop();
      delete item;
    } else {
      ++it;
    }
  }
}

// A muted system mutes each item before playing it, so that a fade-in never sounds while mute is
// on.
void TSoundBase::StartFadeIns() {
  for (TSoundItem* item : m_items) {
    if (item->fadeState != kItemFadeIn) continue;
    if (m_muted) item->Mute();
    item->Play();
  }
}

// Fade-in items get their full gain back, overwriting the partial factor UpdateFade left, unless
// the system is muted; held items rejoin later fades.
void TSoundBase::ClearFadeStates() {
  for (TSoundItem* item : m_items) {
    if (item->fadeState == kItemFadeIn) {
      if (!m_muted) item->RestoreGain();
      item->fadeState = kItemFadeNone;
    } else if (item->fadeState == kItemFadeHeld) {
      item->fadeState = kItemFadeNone;
    }
  }
  m_fadeMode = kSoundFadeNo;
}

void TSoundBase::SetMute(bool mute) {
  TLock lock(m_lock);
  m_muted = mute;
  for (TSoundItem* item : m_items) {
    if (mute)
      item->Mute();
    else
      item->RestoreGain();
  }
}

bool TSoundBase::IsSoundStreamed(const std::wstring& file) {
  TLock lock(m_lock);
  TSoundItem* item = FindItemByFile(file);
  return item && item->IsStreamed();
}

// Only paused items are touched; a stopped one loses its paused flag but is not played again.
void TSoundBase::ResumeAll() {
  TLock lock(m_lock);
  for (TSoundItem* item : m_items) {
    if (!item->paused) continue;
    item->paused = false;
    if (item->stopped) continue;
    if (m_muted) item->Mute();
    item->Play();
  }
}

void TSoundBase::PauseAll() {
  TLock lock(m_lock);
  for (TSoundItem* item : m_items) {
    if (item->paused) continue;
    item->paused = true;
    item->Pause();
  }
}

void TSoundBase::StopAll() {
  TLock lock(m_lock);
  while (!m_items.empty()) {
    TSoundItem* item = m_items.front();
    item->Stop();
    m_items.pop_front();
    delete item;
  }
}

// A cached item is only stopped and marked, so it stays in the list; a streamed one is deleted.
// Both cases return true.
bool TSoundBase::StopSound(int id) {
  TLock lock(m_lock);
  TSoundItem* item = FindItemById(id);
  if (!item) return false;
  if (item->cached) {
    item->Stop();
    item->stopped = true;
  } else {
    // RemoveItem stops and deletes the item, so item must not be used after this call.
    RemoveItem(item);
  }
  return true;
}

void TSoundBase::StopSoundByFile(const std::wstring& file) {
  TLock lock(m_lock);
  TSoundItem* item = FindItemByFile(file);
  if (!item) return;
  if (item->cached) {
    item->Stop();
    item->stopped = true;
  } else {
    RemoveItem(item);
  }
}

bool TSoundBase::TogglePause(int id) {
  TLock lock(m_lock);
  TSoundItem* item = FindItemById(id);
  if (!item) return false;
  if (item->paused) {
    item->paused = false;
    if (m_muted) item->Mute();
    item->Play();
  } else {
    item->paused = true;
    item->Pause();
  }
  return true;
}

int TSoundBase::GetSoundId(const std::wstring& file) {
  TLock lock(m_lock);
  TSoundItem* item = FindItemByFile(file);
  return item && item->IsPlaying() ? item->id : -1;
}

std::wstring TSoundBase::GetSoundFile(int id) {
  TLock lock(m_lock);
  TSoundItem* item = FindItemById(id);
  if (item && (item->IsPlaying() || item->paused)) return item->file;
  return std::wstring();
}

bool TSoundBase::SetSoundProperties(int id, int volume, int balance, int type, bool loop, int offset) {
  TLock lock(m_lock);
  // Passes null when no active item has the id; the concrete system's SetItemProperties decides
  // what null returns.
  return SetItemProperties(FindItemById(id), volume, balance, type, loop, offset);
}

bool TSoundBase::SetSoundPropertiesByFile(const std::wstring& file, int volume, int balance, int type, bool loop,
                                          int offset) {
  TLock lock(m_lock);
  return SetItemProperties(FindItemByFile(file), volume, balance, type, loop, offset);
}

void TSoundBase::NotifySoundByFile(const std::wstring& file, int value) {
  TLock lock(m_lock);
  if (TSoundItem* item = FindItemByFile(file)) item->Notify(value);
}

bool TSoundBase::IsSoundPlaying(int id) {
  TLock lock(m_lock);
  TSoundItem* item = FindItemById(id);
  // A paused item counts as not playing, even when its own IsPlaying says it is.
  return item && !item->paused && item->IsPlaying();
}

bool TSoundBase::IsSoundPlayingByFile(const std::wstring& file) {
  TLock lock(m_lock);
  TSoundItem* item = FindItemByFile(file);
  return item && !item->paused && item->IsPlaying();
}

bool TSoundBase::IsSoundPaused(int id) {
  TLock lock(m_lock);
  TSoundItem* item = FindItemById(id);
  return item && item->paused;
}

int TSoundBase::GetSoundVolume(int id) {
  TLock lock(m_lock);
  TSoundItem* item = FindItemById(id);
  return item ? item->GetVolume() : -1;
}

int TSoundBase::GetSoundBalance(int id) {
  TLock lock(m_lock);
  TSoundItem* item = FindItemById(id);
  return item ? item->GetBalance() : 0;
}

int TSoundBase::GetSoundOffset(int id) {
  TLock lock(m_lock);
  TSoundItem* item = FindItemById(id);
  return item ? item->GetOffset() : -1;
}

int TSoundBase::GetSoundDuration(int id) {
  TLock lock(m_lock);
  TSoundItem* item = FindItemById(id);
  return item ? item->GetDuration() : -1;
}

bool TSoundBase::GetSoundLoop(int id) {
  TLock lock(m_lock);
  TSoundItem* item = FindItemById(id);
  return item && item->GetLoop();
}

void TSoundBase::KeepSound(const std::wstring& file) {
  TLock lock(m_lock);
  // Overwrites any state, even a fade-in, so the item is skipped by StartFade's fade-out marking
  // and by FadeOutSound until ClearFadeStates resets it.
  if (TSoundItem* item = FindItemByFile(file)) item->fadeState = kItemFadeHeld;
}

void TSoundBase::FadeOutSound(const std::wstring& file) {
  TLock lock(m_lock);
  TSoundItem* item = FindItemByFile(file);
  if (item && item->fadeState == kItemFadeNone) item->fadeState = kItemFadeOut;
}

void TSoundBase::StartFade(int mode, int duration, bool fadeOutPlaying) {
  TLock lock(m_lock);
  m_fadeMode = mode;
  // In and-out mode each half gets half the time: a duration of 2000 fades out over 1000, then in
  // over 1000.
  m_fadeDuration = static_cast<float>(mode == kSoundFadeInAndOut ? duration >> 1 : duration);
  if (fadeOutPlaying)
    for (TSoundItem* item : m_items)
      if (item->fadeState == kItemFadeNone) item->fadeState = kItemFadeOut;
  // The No and In modes drop the fading-out items at once; the other modes leave them for
  // UpdateFade to ramp down first.
  if (mode == kSoundFadeNo || mode == kSoundFadeIn) RemoveFadedOut();
  if (mode == kSoundFadeNo || mode == kSoundFadeIn || mode == kSoundFadeToNew) {
    StartFadeIns();
    // Without a fade the started items get their full gain back at once, with no ramp.
    if (mode == kSoundFadeNo) ClearFadeStates();
  }
  m_fadeClock.Start();
}

void TSoundBase::UpdateFade(bool finishNow) {
  TLock lock(m_lock);
  if (m_fadeMode == kSoundFadeNo) return;
  const float e = static_cast<float>(m_fadeClock.GetElapsed());
  const float d = m_fadeDuration;
  // With e 250 and d 1000, fading-out items get a factor of 0.75 and fading-in items 0.25; a muted
  // system changes no gains until the end.
  if (e < d && !finishNow) {
    if (m_muted) return;
    const bool fadingOut = m_fadeMode == kSoundFadeOut || m_fadeMode == kSoundFadeInAndOut ||
                           m_fadeMode == kSoundFadeToNew;
    const bool fadingIn = m_fadeMode == kSoundFadeIn || m_fadeMode == kSoundFadeToNew;
    for (TSoundItem* item : m_items) {
      if (item->fadeState == kItemFadeOut && fadingOut)
        item->SetGainFactor(1.0f - e / d);
      else if (item->fadeState == kItemFadeIn && fadingIn)
        item->SetGainFactor(e / d);
    }
    return;
  }
  RemoveFadedOut();
  // The and-out half has ended, so the fade-ins start and a new in-phase begins, with the clock
  // restarted for the second half.
  if (m_fadeMode == kSoundFadeInAndOut) {
    StartFadeIns();
    m_fadeMode = kSoundFadeIn;
    m_fadeClock.Start();
    return;
  }
  // Out mode starts its fade-ins only now, while ToNew started them in StartFade.
  if (m_fadeMode == kSoundFadeOut) StartFadeIns();
  ClearFadeStates();
}

// Unlike the end of UpdateFade, in and-out mode this skips the second half: the fade-ins start at
// full gain and every state is cleared.
void TSoundBase::FinishFade() {
  TLock lock(m_lock);
  if (m_fadeMode == kSoundFadeNo) return;
  RemoveFadedOut();
  if (m_fadeMode == kSoundFadeOut || m_fadeMode == kSoundFadeInAndOut || m_fadeMode == kSoundFadeToNew)
    StartFadeIns();
  ClearFadeStates();
}

std::wstring TSoundBase::GetFadeModeName(int mode) {
  switch (mode) {
    case kSoundFadeNo:
      return L"No Fade";
    case kSoundFadeIn:
      return L"Fade In";
    case kSoundFadeOut:
      return L"Fade Out";
    case kSoundFadeInAndOut:
      return L"Fade InAndOut";
    case kSoundFadeToNew:
      return L"Fade To New";
    case kSoundFadeKeep:
      return L"Keep";
    default:
      return std::wstring();
  }
}

void TSoundBase::DumpSounds(std::vector<std::wstring>& lines) {
  TLock lock(m_lock);
  if (m_items.empty()) {
    lines.push_back(L"No Loaded Sounds");
    return;
  }
  if (m_fadeMode != kSoundFadeNo) {
    lines.push_back(L"Current Sound Fade: " + GetFadeModeName(m_fadeMode));
    lines.push_back(std::wstring());
  }
  lines.push_back(L"Loaded Sounds:");
  for (TSoundItem* item : m_items) {
    // Finished items are not listed but still count as loaded, so an empty list is the only case
    // that prints "No Loaded Sounds".
    if (item->finished) continue;
    lines.push_back(FromUtf8(KesFormat("Sound File: %s", item->file)));
    lines.push_back(FromUtf8(KesFormat("Volume: %ld, Balance: %ld, Paused: %s, Stopped: %s", item->GetVolume(),
                                       item->GetBalance(), TrueFalse(item->paused), TrueFalse(item->stopped))));
    lines.push_back(FromUtf8(KesFormat("Streamed: %s, Sound Fade: %s", TrueFalse(!item->cached),
                                       GetFadeModeName(item->fadeState))));
    lines.push_back(std::wstring());
  }
}

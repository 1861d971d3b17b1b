/*
 * Plays sounds on OpenAL. Play loads a file whole into a TFFMPEGSoundItem, wraps its bytes in a
 * soundengine::Stream and adds the item to m_items. One background thread walks m_items under the
 * recursive m_lock, refilling each stream's buffers and restarting sources that ran dry. Between
 * passes the thread sleeps in m_wake, which wakes on OpenAL's playback reports (through the
 * registered listener) or on WakeStreamThread calls from Play, Resume and seeks.
 * CollectFinishedSounds works across two calls: items it marks finished on one call are deleted on
 * the next, through m_collected. The pass statistics are relaxed atomics, so they can be read
 * without the lock.
 */
#include "mmedialib/SoundFFMPEG.h"

#include <AL/al.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>

#include "baselib/ComposedFileManager.h"
#include "baselib/Log.h"
#include "mmedialib/AudioDevice.h"
#include "mmedialib/SoundStream.h"

namespace {
using TLock = std::lock_guard<std::recursive_mutex>;
}

// ---- TFFMPEGSoundItem ----

TFFMPEGSoundItem::~TFFMPEGSoundItem() {
  // The source is stopped before the stream is deleted. The stream is deleted before memory is
  // freed, because the stream decodes straight from memory's buffer.
  if (stream) {
    if (stream->GetSource()) alSourceStop(stream->GetSource());
    stream->SetState(soundengine::Stream::kStopped);
    delete stream;
    stream = nullptr;
  }
  memory.Free();
}

// Waking the thread starts refilling at once, instead of after the idle wait of up to a second.
void TFFMPEGSoundItem::Play() {
  if (!stream) return;
  stream->Resume();
  if (owner) owner->WakeStreamThread();
}

void TFFMPEGSoundItem::Stop() {
  if (stream) stream->Stop();
}

void TFFMPEGSoundItem::Notify(int) {}

void TFFMPEGSoundItem::RestoreGain() {
  if (stream) stream->SetVolume(scaledVolume);
}

void TFFMPEGSoundItem::Mute() {
  if (stream) stream->SetVolume(0.0f);
}

// scaledVolume is on a 0..100 scale that Stream::SetVolume divides by 100 into an OpenAL gain. For
// example, scaledVolume 60 with factor 0.5 gives a gain of 0.3.
void TFFMPEGSoundItem::SetGainFactor(float factor) {
  if (stream) stream->SetVolume(scaledVolume * factor);
}

// -1 marks an item without a stream. The value is the type-scaled volume, not the volume passed to
// Play.
int TFFMPEGSoundItem::GetVolume() { return stream ? static_cast<int>(scaledVolume) : -1; }

// balance is stored as -1..1, so 0.25 reads back as 25.
int TFFMPEGSoundItem::GetBalance() { return stream ? static_cast<int>(balance * 100.0f) : 0; }

bool TFFMPEGSoundItem::IsPlaying() { return stream && stream->GetState() == soundengine::Stream::kPlaying; }

bool TFFMPEGSoundItem::IsStreamed() { return false; }

int TFFMPEGSoundItem::GetOffset() { return stream ? stream->GetOffset() : -1; }

int TFFMPEGSoundItem::GetDuration() { return stream ? stream->GetDuration() : -1; }

bool TFFMPEGSoundItem::GetLoop() { return stream && stream->GetLoop(); }

void TFFMPEGSoundItem::Pause() {
  if (stream) stream->Pause();
}

namespace {
// The least time between two passes of the streaming thread.
constexpr auto kPassPause = std::chrono::milliseconds(2);
// With OpenAL reporting played buffers, a pass comes with the report; this much after a buffer was
// due (at most half a buffer, so that the other queued buffer still plays) the thread looks anyway,
// in case a report is lost or late.
constexpr double kReportGraceSeconds = 0.05;
// The longest sleep with nothing playing.
constexpr auto kIdleWait = std::chrono::seconds(1);

// The calling thread's CPU time in microseconds. The streaming thread reads it around each pass to
// add the pass's cost to m_passCpuMicroseconds.
int64_t ThreadCpuMicroseconds() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<int64_t>(used.tv_sec) * 1000000 + used.tv_nsec / 1000;
}
}  // namespace

// ---- TStreamWake ----

void TStreamWake::Wake() {
  {
    // Setting m_pending under the lock means a wake that arrives before the thread starts waiting
    // is not lost: WaitUntil's predicate still sees it.
    std::lock_guard<std::mutex> lock(m_lock);
    m_pending = true;
  }
  m_changed.notify_one();
}

void TStreamWake::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stopped = true;
  }
  m_changed.notify_all();
}

void TStreamWake::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(m_lock);
  // Clearing m_pending after the wait merges several wakes into one pass. A wake that comes during
  // the following pass stays set for the next wait.
  m_changed.wait_until(lock, deadline, [this] { return m_pending || m_stopped; });
  m_pending = false;
}

// ---- TSoundFFMPEG ----

TSoundFFMPEG::TSoundFFMPEG() {
  // The listener is added before the thread starts and is removed first in the destructor. Reports
  // therefore reach m_wake only while the thread it wakes is running.
  soundengine::AddPlaybackListener(&m_wake);
  // The thread is started in the body, after every member, including the statistics counters, has
  // been initialised.
  m_thread = std::thread(&TSoundFFMPEG::StreamThread, this);
  // The thread's CPU time is read from its clock when asked, not by the thread on every pass.
  clockid_t clock;
  // If the clock cannot be obtained, cpuMicroseconds stays 0 in GetThreadStatistics.
  if (pthread_getcpuclockid(m_thread.native_handle(), &clock) == 0) {
    m_threadClock = clock;
    m_hasThreadClock = true;
  }
}

// The order matters. First the listener is removed, so no report arrives during teardown. Then
// m_running and Stop end the thread's wait. Only after the join are the items stopped and freed,
// because the thread walks m_items.
TSoundFFMPEG::~TSoundFFMPEG() {
  soundengine::RemovePlaybackListener(&m_wake);
  m_running = false;
  m_wake.Stop();
  if (m_thread.joinable()) m_thread.join();
  StopAll();
  m_collected.clear();
}

// Each pass holds m_lock for its whole walk, so Play, SetItemProperties and collection wait for it
// to finish. The sleep happens outside the lock.
void TSoundFFMPEG::StreamThread() {
  while (m_running) {
    // due is the shortest time until any stream's front buffer has played. shortest is the
    // shortest buffer length among streams with a queued buffer. Both stay -1 when nothing is
    // queued.
    double due = -1.0, shortest = -1.0;
    {
      TLock lock(m_lock);
      const auto start = std::chrono::steady_clock::now();
      const int64_t startCpu = ThreadCpuMicroseconds();
      for (TSoundItem* item : m_items) {
        soundengine::Stream* stream = item->stream;
        if (!stream) continue;
        // Update returns true while the stream is playing or paused. If its source is then paused,
        // missing or idle, Play restarts it. Play does nothing for a stream not in kPlaying, so a
        // paused stream stays paused.
        if (stream->Update() &&
            (stream->GetState() == soundengine::Stream::kPaused || !stream->GetSource() || !stream->IsSourcePlaying())) {
          // A playing stream with data left whose source has stopped ran out of queued audio.
          if (stream->GetState() == soundengine::Stream::kPlaying && stream->GetSource() && !stream->IsEnded())
            m_underruns.fetch_add(1, std::memory_order_relaxed);
          stream->Play();
        }
        const double left = stream->SecondsUntilBufferPlayed();
        // For example, streams 0.3 s and 0.1 s from their next played buffer give due 0.1. Streams
        // answering -1 are ignored.
        if (left >= 0.0 && (due < 0.0 || left < due)) due = left;
        if (left >= 0.0 && (shortest < 0.0 || stream->BufferSeconds() < shortest)) shortest = stream->BufferSeconds();
      }
      const auto took = std::chrono::steady_clock::now() - start;
      m_passes.fetch_add(1, std::memory_order_relaxed);
      m_passMicroseconds.fetch_add(std::chrono::duration_cast<std::chrono::microseconds>(took).count(),
                                   std::memory_order_relaxed);
      m_passCpuMicroseconds.fetch_add(ThreadCpuMicroseconds() - startCpu, std::memory_order_relaxed);
    }
    // The time is taken after the lock is released; the wait and the 2 ms minimum are counted from
    // it.
    WaitForWork(std::chrono::steady_clock::now(), due, shortest);
  }
}

void TSoundFFMPEG::WaitForWork(std::chrono::steady_clock::time_point passEnd, double due, double shortest) {
  std::chrono::steady_clock::duration wait = kIdleWait;
  if (due >= 0.0) {
    // Without reports, the thread looks when the buffer is due and every 2 ms after that until
    // OpenAL has marked it played.
    if (soundengine::ArePlaybackEventsReported()) due += std::min(kReportGraceSeconds, shortest / 2.0);
    wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(due));
  }
  m_wake.WaitUntil(passEnd + std::max<std::chrono::steady_clock::duration>(wait, kPassPause));
  // WaitUntil can return early on a wake. This sleep keeps passes kPassPause apart even then,
  // unless the thread is stopping.
  if (m_running && std::chrono::steady_clock::now() < passEnd + kPassPause)
    std::this_thread::sleep_until(passEnd + kPassPause);
}

void TSoundFFMPEG::WakeStreamThread() { m_wake.Wake(); }

// Each counter is loaded separately, so one snapshot may mix values from neighbouring passes.
TSoundFFMPEG::TThreadStatistics TSoundFFMPEG::GetThreadStatistics() const {
  TThreadStatistics s;
  s.passes = m_passes.load(std::memory_order_relaxed);
  s.passMicroseconds = m_passMicroseconds.load(std::memory_order_relaxed);
  s.underruns = m_underruns.load(std::memory_order_relaxed);
  s.passCpuMicroseconds = m_passCpuMicroseconds.load(std::memory_order_relaxed);
  timespec used{};
  // Reads the streaming thread's CPU clock from the calling thread. cpuMicroseconds stays 0 if the
  // clock was not obtained or cannot be read.
  if (m_hasThreadClock && clock_gettime(m_threadClock, &used) == 0)
    s.cpuMicroseconds = static_cast<int64_t>(used.tv_sec) * 1000000 + used.tv_nsec / 1000;
  return s;
}

// Play calls this with m_lock held. Finished items are skipped because they are waiting in
// m_collected to be deleted.
TSoundItem* TSoundFFMPEG::FindStoppedItem(const std::wstring& name) {
  for (TSoundItem* item : m_items)
    if (item->stopped && !item->finished && item->file == name) return item;
  return nullptr;
}

// A reused item stays under the lock from the search to the return. A new item is built and its
// file loaded without the lock, since the thread cannot see it yet; it is added to m_items under
// the lock only at the end.
int TSoundFFMPEG::Play(const std::wstring& file, int volume, int balance, bool loop, bool reuse, bool fade, int type,
                       int offset) {
  const std::wstring name = SoundFileKey(file);
  // A reused item is in the list the streaming thread walks: it is changed under the lock.
  std::unique_lock<std::recursive_mutex> lock(m_lock, std::defer_lock);
  TSoundItem* item = nullptr;
  if (reuse) {
    lock.lock();
    item = FindStoppedItem(name);
    if (!item) lock.unlock();
  }
  const bool isNew = item == nullptr;
  TFFMPEGSoundItem* newItem = nullptr;
  if (isNew) {
    item = newItem = new TFFMPEGSoundItem();
    newItem->owner = this;
  }

  // Cached items are never marked finished, so they stay in the list for later reuse by
  // FindStoppedItem.
  item->cached = reuse;
  item->paused = item->stopped = item->finished = false;
  item->file = name;
  item->volume = volume;
  // For example, volume 80 for music at a music volume of 50 gives 40. SetItemProperties
  // recomputes this from the clamped volume.
  item->scaledVolume = static_cast<float>(GetTypeVolume(volume, type));
  item->type = type;
  item->balance = static_cast<float>(balance) / 100.0f;

  if (isNew) {
    TComposedFileManager::GetMemoryFile(newItem->memory, file);
    if (newItem->memory.GetLength() > 0) {
      // Ids go only to items whose file loaded, so a failed load uses no id.
      newItem->id = m_nextId++;
      newItem->stream = new soundengine::Stream(newItem->memory.GetBuffer(), newItem->memory.GetLength(), loop, file);
    }
  }

  if (!item->stream) {
    KES_LOG_ERROR("Failed to open soundfile '%s'. Audio format is probably not supported or file is corrupt.", name);
    // For a reused item newItem is null, and nothing is deleted.
    delete newItem;
    return -1;
  }

  // Clamps volume and balance, recomputes scaledVolume, sets the position, switches looping on if
  // needed and seeks when offset is non-zero.
  SetItemProperties(item, volume, balance, type, loop, offset);
  if (fade) {
    item->fadeState = kItemFadeIn;
    item->stream->SetVolume(0.0f);
  } else {
    item->fadeState = kItemFadeNone;
    item->stream->SetVolume(m_muted ? 0.0f : item->scaledVolume);
    // Only a reused item needs Play: a new Stream starts playing in its constructor.
    if (!isNew) item->Play();
  }
  if (isNew) {
    // For a reused item the lock is still held from the search and is released on return.
    lock.lock();
    m_items.push_back(item);
  }
  WakeStreamThread();
  return item->id;
}

// Clamping example: volume 150 becomes 100, and balance -130 becomes -1.0 as the source's x
// position.
bool TSoundFFMPEG::SetItemProperties(TSoundItem* item, int volume, int balance, int type, bool loop, int offset) {
  if (!item) return false;
  TLock lock(m_lock);
  volume = std::clamp(volume, 0, 100);
  balance = std::clamp(balance, -100, 100);
  item->volume = volume;
  item->scaledVolume = static_cast<float>(GetTypeVolume(volume, type));
  item->balance = static_cast<float>(balance) / 100.0f;
  if (soundengine::Stream* stream = item->stream) {
    stream->SetVolume(m_muted ? 0.0f : item->scaledVolume);
    stream->SetPosition(item->balance, 0.0f, -0.1f);
    // Loops are only ever switched on here: a walking sound is passed loop false every frame.
    if (loop != stream->GetLoop()) stream->SetLoop(true);
    if (offset != 0) {
      // Seek empties the queue and refills it, so the thread is woken to continue from there at
      // once.
      stream->Seek(offset);
      WakeStreamThread();
    }
  }
  return true;
}

// For example, volume 80 with a sound volume of 50 gives scaledVolume 40 in integer arithmetic.
// Movie and global items match no branch and are left alone, as are types whose new volume is -1.
void TSoundFFMPEG::ApplyVolumes(const TVolumes& volumes) {
  TLock lock(m_lock);
  for (TSoundItem* item : m_items) {
    int value = -1;
    if (item->type == kSoundTypeMusic)
      value = volumes.music;
    else if (item->type == kSoundTypeEffect || item->type == kSoundTypeCharacter)
      value = volumes.sound;
    else if (item->type == kSoundTypeSpeech)
      value = volumes.speech;
    if (value == -1) continue;
    item->scaledVolume = static_cast<float>(item->volume * value / 100);
    if (!m_muted) item->RestoreGain();
  }
  // The movie volume is applied by the cut-scene player.
  if (volumes.global != -1) {
    // A muted system only stores the listener volume; it is not set on OpenAL here.
    m_listenerVolume = static_cast<float>(volumes.global);
    if (!m_muted) soundengine::SetListenerVolume(m_listenerVolume);
  }
}

// m_lock must be held, since m_items changes. Breaking right after erase keeps the loop from using
// the invalidated iterator.
void TSoundFFMPEG::DeleteCollectedItems() {
  for (soundengine::Stream* stream : m_collected) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
      // Only a finished item: a stream address may have been reused by a newer sound.
      if ((*it)->stream == stream && (*it)->finished) {
        TSoundItem* item = *it;
        m_items.erase(it);
        delete item;
        break;
      }
    }
  }
  m_collected.clear();
}

// Items still audible are skipped. An ended, uncached item is marked finished and its stream is
// recorded, so the next call deletes it.
void TSoundFFMPEG::MarkFinishedItems() {
  for (TSoundItem* item : m_items) {
    soundengine::Stream* stream = item->stream;
    if (!stream || item->finished) continue;
    if (stream->GetState() != soundengine::Stream::kPaused && stream->GetSource() && stream->IsSourcePlaying())
      continue;
    if (stream->IsEnded() && !item->cached) {
      item->finished = true;
      m_collected.push_back(stream);
    }
  }
}

// Deletion comes before marking, so an item marked now is deleted only at the next call.
void TSoundFFMPEG::CollectFinishedSounds() {
  TLock lock(m_lock);
  DeleteCollectedItems();
  TLock again(m_lock);
  MarkFinishedItems();
}

bool TSoundFFMPEG::IsAudioAvailable() { return soundengine::IsAudioContextAvailable(); }

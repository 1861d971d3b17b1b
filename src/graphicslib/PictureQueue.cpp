#include "graphicslib/PictureQueue.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "baselib/Log.h"
#include "graphicslib/PictureIO.h"

namespace {
constexpr auto kIdleSleep = std::chrono::milliseconds(50);
constexpr auto kWaitStep = std::chrono::milliseconds(5);

// Set on the main thread before any worker starts; read only by StartPreloaders.
TPreloaderThreadMaker g_threadMaker;
// Set on the main thread before any worker starts; each worker copies it when it is made.
std::chrono::milliseconds g_idlePause = kIdleSleep;

// A withdrawn picture lets go of the pixels it holds in its worker's block before the worker
// reuses the block for the next picture.
void ForgetWorkerPixels(TPictureIO* picture) {
  picture->FreePixels();
  picture->SetMemoryBlock(nullptr);
}
}  // namespace

void TCountingSemaphore::Post() {
  {
    std::lock_guard lock(m_lock);
    ++m_count;
  }
  m_signal.notify_one();
}

void TCountingSemaphore::Wait() {
  std::unique_lock lock(m_lock);
  m_signal.wait(lock, [this] { return m_count > 0; });
  --m_count;
}

TPicturePreloader::TPicturePreloader(TPictureQueue& queue, int32_t blockBytes)
    : m_queue(queue), m_idlePause(g_idlePause), m_blockSize(blockBytes), m_block(AllocateMemoryBlock(blockBytes)) {}

TPicturePreloader::~TPicturePreloader() {
  Stop();
  Join();
  FreeMemoryBlock(m_block);
}

void SetPreloaderThreadMaker(TPreloaderThreadMaker maker) { g_threadMaker = std::move(maker); }

void SetPreloaderIdlePause(std::chrono::milliseconds pause) { g_idlePause = pause; }

std::chrono::milliseconds GetPreloaderIdlePause() { return g_idlePause; }

bool TPicturePreloader::Start() {
  if (m_thread.joinable()) return true;
  try {
    if (g_threadMaker)
      m_thread = g_threadMaker([this] { Run(); });
    else
      m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    KES_LOG_ERROR("A picture preloader thread could not be started: %s", e.what());
    return false;
  }
  return m_thread.joinable();
}

void TPicturePreloader::Stop() {
  {
    // Under the pause's lock: a worker about to pause sees the flag, one pausing is woken.
    std::lock_guard lock(m_idleLock);
    m_stop.store(1);
  }
  m_idleSignal.notify_all();
  m_semaphore.Post();
}

void TPicturePreloader::Join() {
  if (m_thread.joinable()) m_thread.join();
}

void TPicturePreloader::Run() {
  while (!m_stop.load()) {
    TPictureIO* picture = m_queue.PopRequest();
    if (!picture) {
      // The pause ends early only for a stop, so that shutting down does not wait it out.
      std::unique_lock lock(m_idleLock);
      m_idlePauses.fetch_add(1);
      m_idleSignal.wait_for(lock, m_idlePause, [this] { return m_stop.load() != 0; });
      continue;
    }
    picture->SetMemoryBlock(m_block);
    picture->SetPreloader(this);
    // Read and decode only; a failed decode is handed on like a good one (failed, no pixels).
    picture->Load(picture->GetFileName(), 2);
    m_queue.AddLoaded(picture);
    // The block is free again once the main thread has uploaded or withdrawn the picture.
    m_semaphore.Wait();
  }
}

TPictureQueue::~TPictureQueue() { StopPreloaders(); }

int TPictureQueue::GetMaxPreloaderCount() { return std::max(1u, std::thread::hardware_concurrency()); }

void TPictureQueue::StartPreloaders(int count, int32_t blockBytes) {
  if (count < 1) count = 1;
  const int most = GetMaxPreloaderCount();
  if (count > most) {
    KES_LOG_WARNING("%d picture preloader threads were asked for; this machine has %d cores, so %d are started",
                    count, most, most);
    count = most;
  }
  for (int i = 0; i < count; ++i) {
    auto worker = std::make_unique<TPicturePreloader>(*this, blockBytes);
    if (!worker->Start()) {
      KES_LOG_ERROR("%d of %d picture preloader threads run", static_cast<int>(m_workers.size()), count);
      break;
    }
    m_workers.push_back(std::move(worker));
  }
}

int TPictureQueue::GetIdlePauseCount() const {
  int count = 0;
  for (const auto& worker : m_workers) count += worker->GetIdlePauseCount();
  return count;
}

void TPictureQueue::StopPreloaders() {
  for (auto& worker : m_workers) {
    worker->Stop();
    worker->Join();
  }
  m_workers.clear();
}

bool TPictureQueue::Enqueue(TPictureIO* picture) {
  // Without a worker nothing would ever decode it: the picture is read where it is needed.
  if (m_workers.empty()) return false;
  // A picture is queued once: one already queued, being decoded, decoded, taken or uploaded is
  // left alone (a second copy could be popped after the first had been freed).
  const int state = picture->GetPreloadState();
  if (state >= ePreloadQueued && state <= ePreloadTaken) return false;
  if (state == ePreloadDone && picture->GetTextureSprite()) return false;
  picture->SetPreloadState(ePreloadQueued);
  m_requests.push_back(picture);
  return true;
}

void TPictureQueue::AddRequests(const std::vector<TPictureIO*>& pictures) {
  std::lock_guard lock(m_requestLock);
  for (TPictureIO* p : pictures) {
    if (!p || p->LookUpCache()) continue;
    Enqueue(p);
  }
}

void TPictureQueue::AddRequest(TPictureIO* picture) {
  if (!picture || picture->LookUpCache()) return;
  std::lock_guard lock(m_requestLock);
  Enqueue(picture);
}

TPictureIO* TPictureQueue::PopRequest() {
  std::lock_guard lock(m_requestLock);
  if (m_requests.empty()) return nullptr;
  TPictureIO* p = m_requests.front();
  m_requests.pop_front();
  p->SetPreloadState(ePreloadDecoding);
  return p;
}

void TPictureQueue::AddLoaded(TPictureIO* picture) {
  std::lock_guard lock(m_loadedLock);
  picture->SetPreloadState(ePreloadDecoded);
  m_loaded.push_back(picture);
}

void TPictureQueue::TakeLoaded(std::vector<TPictureIO*>& out) {
  std::lock_guard lock(m_loadedLock);
  for (TPictureIO* p : m_loaded) {
    p->SetPreloadState(ePreloadTaken);
    out.push_back(p);
  }
  m_loaded.clear();
}

int TPictureQueue::UploadLoaded() {
  std::vector<TPictureIO*> taken;
  TakeLoaded(taken);
  for (TPictureIO* p : taken) p->UploadTexture(false);
  return static_cast<int>(taken.size());
}

void TPictureQueue::MarkDone(TPictureIO* picture) {
  if (TPicturePreloader* worker = picture->GetPreloader()) worker->WakeUp();
  picture->SetPreloadState(ePreloadDone);
}

void TPictureQueue::Prioritise(TPictureIO* picture) {
  std::lock_guard lock(m_requestLock);
  auto it = std::find(m_requests.begin(), m_requests.end(), picture);
  if (it == m_requests.end() || it == m_requests.begin()) return;
  m_requests.erase(it);
  m_requests.push_front(picture);
}

bool TPictureQueue::EraseAll(std::deque<TPictureIO*>& queue, TPictureIO* picture) {
  const auto end = std::remove(queue.begin(), queue.end(), picture);
  const bool found = end != queue.end();
  queue.erase(end, queue.end());
  return found;
}

void TPictureQueue::RemoveRequest(TPictureIO* picture) {
  if (!picture) return;
  int state = picture->GetPreloadState();
  if (state == ePreloadQueued) {
    std::lock_guard lock(m_requestLock);
    // A worker may have popped it since the state was read: then it is decoding and waited below.
    if (EraseAll(m_requests, picture)) {
      picture->SetPreloadState(ePreloadDone);
      return;
    }
  }
  state = picture->GetPreloadState();
  if (state != ePreloadDecoding && state != ePreloadDecoded) return;
  while (picture->GetPreloadState() == ePreloadDecoding) std::this_thread::sleep_for(kWaitStep);
  std::lock_guard lock(m_loadedLock);
  if (picture->GetPreloadState() == ePreloadDecoded && EraseAll(m_loaded, picture)) {
    ForgetWorkerPixels(picture);
    if (TPicturePreloader* worker = picture->GetPreloader()) worker->WakeUp();
    picture->SetPreloadState(ePreloadDone);
  }
}

void TPictureQueue::RemoveRequests(const std::vector<TPictureIO*>& pictures) {
  auto inPipeline = [](TPictureIO* p) {
    const int s = p ? p->GetPreloadState() : ePreloadIdle;
    return s == ePreloadQueued || s == ePreloadDecoding || s == ePreloadDecoded;
  };
  if (std::none_of(pictures.begin(), pictures.end(), inPipeline)) return;
  {
    std::lock_guard lock(m_requestLock);
    for (TPictureIO* p : pictures)
      if (p && p->GetPreloadState() == ePreloadQueued && EraseAll(m_requests, p)) p->SetPreloadState(ePreloadDone);
  }
  for (;;) {
    const bool decoding = std::any_of(pictures.begin(), pictures.end(),
                                      [](TPictureIO* p) { return p && p->GetPreloadState() == ePreloadDecoding; });
    if (!decoding) break;
    std::this_thread::sleep_for(kWaitStep);
  }
  std::lock_guard lock(m_loadedLock);
  for (TPictureIO* p : pictures) {
    if (p && p->GetPreloadState() == ePreloadDecoded && EraseAll(m_loaded, p)) {
      ForgetWorkerPixels(p);
      if (TPicturePreloader* worker = p->GetPreloader()) worker->WakeUp();
      p->SetPreloadState(ePreloadDone);
    }
  }
}

size_t TPictureQueue::GetRequestCount() {
  std::lock_guard lock(m_requestLock);
  return m_requests.size();
}

size_t TPictureQueue::GetLoadedCount() {
  std::lock_guard lock(m_loadedLock);
  return m_loaded.size();
}

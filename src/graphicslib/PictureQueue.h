// TPictureQueue: the hand-over of picture loads between the main thread and the picture workers
// (TPicturePreloader). The main thread queues requests; each worker takes one picture, decodes it
// into its own memory block, hands it back through the loaded queue and waits until the main
// thread has uploaded or withdrawn it. The main thread uploads every decoded picture once per
// frame and whenever it needs one picture at once.
// Locks: the request lock and the loaded lock are never held together; a picture's own lock (its
// preload state) is taken only while a queue lock is held or alone, never the other way round.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "graphicslib/MemoryBlock.h"

class TPictureIO;
class TPictureQueue;

// The preload states of a picture.
enum TPreloadState : int32_t {
  ePreloadIdle = 0,
  ePreloadQueued = 1,
  ePreloadDecoding = 2,
  ePreloadDecoded = 3,
  ePreloadTaken = 4,
  ePreloadDone = 5,
};

// A counting semaphore (initial count 0).
class TCountingSemaphore {
 public:
  void Post();
  void Wait();

 private:
  std::mutex m_lock;
  std::condition_variable m_signal;
  int m_count = 0;
};

// Makes the thread of a picture worker; throws std::system_error when the system cannot (as
// std::thread does). Tests put in one that fails; null restores std::thread.
using TPreloaderThreadMaker = std::function<std::thread(std::function<void()>)>;
void SetPreloaderThreadMaker(TPreloaderThreadMaker maker);
// The pause of a worker that finds no request (50 ms). Tests set another; workers started later
// use it.
void SetPreloaderIdlePause(std::chrono::milliseconds pause);
std::chrono::milliseconds GetPreloaderIdlePause();

class TPicturePreloader {
 public:
  TPicturePreloader(TPictureQueue& queue, int32_t blockBytes);
  ~TPicturePreloader();
  TPicturePreloader(const TPicturePreloader&) = delete;
  TPicturePreloader& operator=(const TPicturePreloader&) = delete;

  // Starts the worker's thread; false (logged) when the system cannot make one.
  bool Start();
  // Sets the stop flag and wakes a worker that waits after a picture or pauses without one.
  void Stop();
  // Waits until the thread has ended.
  void Join();
  void WakeUp() { m_semaphore.Post(); }
  TMemoryBlock* GetMemoryBlock() { return m_block; }
  // How many pauses without a request the worker has begun.
  int GetIdlePauseCount() const { return m_idlePauses.load(); }

 private:
  void Run();

  TPictureQueue& m_queue;
  std::atomic<uint8_t> m_stop{0};
  std::atomic<int> m_idlePauses{0};
  std::chrono::milliseconds m_idlePause;
  std::mutex m_idleLock;
  std::condition_variable m_idleSignal;
  int32_t m_blockSize;
  TMemoryBlock* m_block;
  TCountingSemaphore m_semaphore;
  std::thread m_thread;
};

class TPictureQueue {
 public:
  TPictureQueue() = default;
  ~TPictureQueue();
  TPictureQueue(const TPictureQueue&) = delete;
  TPictureQueue& operator=(const TPictureQueue&) = delete;

  // count workers (at least 1, at most one per core of the machine: a larger count is cut, with a
  // warning), each with its own block of the given size. A worker whose thread cannot be started
  // is dropped (logged) and no further one is tried; without any worker no picture is queued, and
  // pictures are read where they are needed.
  void StartPreloaders(int count, int32_t blockBytes);
  // The most workers StartPreloaders starts: the machine's cores (at least 1).
  static int GetMaxPreloaderCount();
  // Stops every worker and waits for it (the destructor does it too).
  void StopPreloaders();
  int GetPreloaderCount() const { return static_cast<int>(m_workers.size()); }
  // The pauses without a request that the running workers have begun, all together.
  int GetIdlePauseCount() const;

  // Queues each picture in order, unless the sprite cache has it (then it takes the cached texture
  // at once) or it is already queued, being decoded, decoded or uploaded.
  void AddRequests(const std::vector<TPictureIO*>& pictures);
  void AddRequest(TPictureIO* picture);
  // Worker side: the first request (state 2) or null; the decoded picture (state 3).
  TPictureIO* PopRequest();
  void AddLoaded(TPictureIO* picture);
  // Main thread: moves every decoded picture into the list (state 4), in the order they finished.
  void TakeLoaded(std::vector<TPictureIO*>& out);
  // Takes every decoded picture and uploads it (without keeping pixels); how many.
  int UploadLoaded();
  // Wakes the picture's worker and sets state 5 (the upload of a picture in state 4 calls it).
  void MarkDone(TPictureIO* picture);
  // Moves a queued picture to the front of the requests.
  void Prioritise(TPictureIO* picture);
  // Withdraws pictures; waits out a decode in progress.
  void RemoveRequest(TPictureIO* picture);
  void RemoveRequests(const std::vector<TPictureIO*>& pictures);

  size_t GetRequestCount();
  size_t GetLoadedCount();

 private:
  // Removes every copy of the picture from the queue; whether one was found.
  static bool EraseAll(std::deque<TPictureIO*>& queue, TPictureIO* picture);
  bool Enqueue(TPictureIO* picture);  // under the request lock

  std::deque<TPictureIO*> m_requests;
  std::deque<TPictureIO*> m_loaded;
  std::mutex m_requestLock;
  std::mutex m_loadedLock;
  std::vector<std::unique_ptr<TPicturePreloader>> m_workers;
};

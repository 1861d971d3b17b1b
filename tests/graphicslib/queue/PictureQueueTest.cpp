// The picture queue and its workers: decoding strictly in turn per worker, the hand-back and
// upload, moving a needed picture to the front, withdrawal before, during and after a decode, a
// picture requested twice, failed files and shutdown. These tests also run under
// ThreadSanitizer (the CTest test picture_queue_tsan, label tsan).
#include "graphicslib/PictureQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "baselib/Log.h"
#include "graphicslib/PictureIO.h"
#include "tests/graphicslib/FakeRenderer.h"
#include "tests/support/TestUtil.h"

namespace {

using namespace std::chrono_literals;

// Writes a w x h PNG with different pixels everywhere.
std::string WritePng(const TTempDir& dir, const std::string& name, int w, int h, uint8_t seed) {
  TPictureIO p;
  p.SetSize(w, h);
  EXPECT_TRUE(p.InitMemory(true));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = p.GetRow(y);
    for (int x = 0; x < w; ++x) {
      row[4 * x] = static_cast<uint8_t>(x + seed);
      row[4 * x + 1] = static_cast<uint8_t>(y * 3 + seed);
      row[4 * x + 2] = static_cast<uint8_t>((x * y) ^ seed);
      row[4 * x + 3] = 255;
    }
  }
  p.SetHasAlpha(true);
  const std::string path = dir.File(name);
  EXPECT_TRUE(p.WriteFile(path, false));
  return path;
}

std::unique_ptr<TPictureIO> PictureOf(const std::string& path) {
  TSprite sprite;
  sprite.SetPath(TUtf8String(path.c_str()));
  sprite.SetTransparency(eTransparencyAlpha, 0);
  return std::make_unique<TPictureIO>(sprite, false);
}

// Waits until the condition holds, for as long as the workers take on a busy machine (the test's
// own time limit ends a wait for what never comes).
template <typename F>
void WaitFor(F condition) {
  while (!condition()) std::this_thread::sleep_for(5ms);
}

class PictureQueueTest : public ::testing::Test {
 protected:
  TTempDir dir;
};

}  // namespace

TEST_F(PictureQueueTest, OneWorkerDecodesRequestsStrictlyInTurn) {
  TFakeRenderer g(1);
  TPictureQueue& q = g.GetPictureQueue();
  auto a = PictureOf(WritePng(dir, "a.png", 40, 30, 1));
  auto b = PictureOf(WritePng(dir, "b.png", 40, 30, 2));
  auto c = PictureOf(WritePng(dir, "c.png", 40, 30, 3));
  q.AddRequests({a.get(), b.get(), c.get()});
  TPictureIO* order[3] = {a.get(), b.get(), c.get()};
  for (int i = 0; i < 3; ++i) {
    WaitFor([&] { return q.GetLoadedCount() == 1; });
    // The worker waits for the upload: nothing further is taken meanwhile.
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(q.GetLoadedCount(), 1u);
    EXPECT_EQ(q.GetRequestCount(), static_cast<size_t>(2 - i));
    for (int k = i + 1; k < 3; ++k) EXPECT_EQ(order[k]->GetPreloadState(), ePreloadQueued);
    std::vector<TPictureIO*> taken;
    q.TakeLoaded(taken);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], order[i]);
    EXPECT_EQ(taken[0]->GetPreloadState(), ePreloadTaken);
    EXPECT_TRUE(taken[0]->UploadTexture(false));
    EXPECT_EQ(taken[0]->GetPreloadState(), ePreloadDone);
    EXPECT_NE(taken[0]->GetTextureSprite(), nullptr);
    EXPECT_EQ(taken[0]->GetPixels(), nullptr);
  }
}

TEST_F(PictureQueueTest, CachedPictureTakesTheTextureAtOnce) {
  TFakeRenderer g(1);
  const std::string path = WritePng(dir, "cached.png", 20, 20, 4);
  auto first = PictureOf(path);
  ASSERT_TRUE(first->EnsureLoaded(false));
  auto second = PictureOf(path);
  g.GetPictureQueue().AddRequests({second.get()});
  EXPECT_EQ(second->GetTextureSprite(), first->GetTextureSprite());
  EXPECT_EQ(second->GetPreloadState(), ePreloadIdle);
  EXPECT_EQ(g.GetPictureQueue().GetRequestCount(), 0u);
  EXPECT_EQ(first->GetTextureSprite()->GetUseCount(), 3);  // two pictures and the cache
}

TEST_F(PictureQueueTest, DrawingAQueuedPictureMovesItToTheFront) {
  TFakeRenderer g(1);
  TPictureQueue& q = g.GetPictureQueue();
  auto a = PictureOf(WritePng(dir, "a.png", 30, 30, 5));
  auto b = PictureOf(WritePng(dir, "b.png", 30, 30, 6));
  auto c = PictureOf(WritePng(dir, "c.png", 30, 30, 7));
  q.AddRequests({a.get(), b.get(), c.get()});
  WaitFor([&] { return a->GetPreloadState() == ePreloadDecoded; });
  // c is needed now: it jumps ahead of b, a is uploaded on the way.
  c->Draw(1.0f, 0xFFFFFFFF);
  EXPECT_NE(c->GetTextureSprite(), nullptr);
  EXPECT_NE(a->GetTextureSprite(), nullptr);
  EXPECT_EQ(b->GetTextureSprite(), nullptr);
  const int bState = b->GetPreloadState();
  EXPECT_TRUE(bState >= ePreloadQueued && bState <= ePreloadDecoded) << bState;
  EXPECT_EQ(g.draws, 1);
}

TEST_F(PictureQueueTest, WithdrawalBeforeDuringAndAfterDecoding) {
  TFakeRenderer g(1, 4096, 16384);
  TPictureQueue& q = g.GetPictureQueue();
  // Large enough that its decode is still running when it is withdrawn.
  auto big = PictureOf(WritePng(dir, "big.png", 1500, 1500, 8));
  auto queued = PictureOf(WritePng(dir, "queued.png", 16, 16, 9));
  auto next = PictureOf(WritePng(dir, "next.png", 16, 16, 10));
  q.AddRequests({big.get(), queued.get()});
  // (A machine busy with other work may keep this thread away for the whole decode: then the
  // picture is withdrawn once decoded, with the same outcome.)
  WaitFor([&] { return big->GetPreloadState() >= ePreloadDecoding; });
  // Queued: removed at once. Being decoded: waits for the decode, then removes and wakes.
  queued->Release();
  EXPECT_EQ(queued->GetPreloadState(), ePreloadDone);
  big->Release();
  EXPECT_EQ(big->GetPreloadState(), ePreloadDone);
  EXPECT_EQ(q.GetLoadedCount(), 0u);
  EXPECT_EQ(q.GetRequestCount(), 0u);
  // A withdrawn picture without texture is not loaded by drawing until it is requested again.
  EXPECT_FALSE(queued->EnsureLoaded(false));
  // The worker was woken: the next request gets decoded and uploaded.
  q.AddRequests({next.get(), queued.get()});
  WaitFor([&] { return q.UploadLoaded() > 0 && next->GetTextureSprite() != nullptr; });
  EXPECT_TRUE(queued->EnsureLoaded(false));
  // Several at once: the decoded one leaves the loaded queue.
  auto x = PictureOf(WritePng(dir, "x.png", 16, 16, 11));
  auto y = PictureOf(WritePng(dir, "y.png", 16, 16, 12));
  q.AddRequests({x.get(), y.get()});
  WaitFor([&] { return x->GetPreloadState() == ePreloadDecoded; });
  EXPECT_NE(x->GetPixels(), nullptr);  // decoded into its worker's block
  q.RemoveRequests({x.get(), y.get()});
  EXPECT_EQ(x->GetPreloadState(), ePreloadDone);
  EXPECT_EQ(x->GetPixels(), nullptr);  // the block is the worker's again
  EXPECT_EQ(y->GetPreloadState(), ePreloadDone);
  EXPECT_EQ(q.GetLoadedCount(), 0u);
  EXPECT_EQ(q.GetRequestCount(), 0u);
}

TEST_F(PictureQueueTest, APictureRequestedTwiceIsQueuedOnce) {
  TFakeRenderer g(1);
  TPictureQueue& q = g.GetPictureQueue();
  auto hold = PictureOf(WritePng(dir, "hold.png", 16, 16, 13));
  auto twice = PictureOf(WritePng(dir, "twice.png", 16, 16, 14));
  q.AddRequests({hold.get()});
  WaitFor([&] { return hold->GetPreloadState() == ePreloadDecoded; });
  q.AddRequests({twice.get(), twice.get()});
  q.AddRequests({twice.get()});
  EXPECT_EQ(q.GetRequestCount(), 1u);
  // Freed while queued: no copy is left for a worker to pop.
  twice.reset();
  EXPECT_EQ(q.GetRequestCount(), 0u);
  q.UploadLoaded();
  EXPECT_NE(hold->GetTextureSprite(), nullptr);
  // A picture in the pipeline or uploaded is not queued again.
  q.AddRequests({hold.get()});
  EXPECT_EQ(q.GetRequestCount(), 0u);
}

TEST_F(PictureQueueTest, UndecodablePictureStillWakesItsWorker) {
  TFakeRenderer g(1);
  TPictureQueue& q = g.GetPictureQueue();
  const std::string bad = dir.File("bad.png");
  ASSERT_TRUE(WriteAllBytes(bad, std::vector<uint8_t>{0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  auto broken = PictureOf(bad);
  auto good = PictureOf(WritePng(dir, "good.png", 16, 16, 15));
  q.AddRequests({broken.get(), good.get()});
  WaitFor([&] { return broken->GetPreloadState() == ePreloadDecoded; });
  EXPECT_EQ(q.UploadLoaded(), 1);
  EXPECT_EQ(broken->GetPreloadState(), ePreloadDone);
  EXPECT_TRUE(broken->IsFailed());
  EXPECT_EQ(broken->GetTextureSprite(), nullptr);
  EXPECT_TRUE(good->EnsureLoaded(false));
}

// A frame picture whose file is missing, decoded by a worker, fails once; drawing it in the frames
// that follow, and requesting it again (its animation shown again), never reads the disk again:
// a file put there afterwards is not taken until the picture is cleared.
TEST_F(PictureQueueTest, AMissingPictureIsTriedOnceAlsoWhenRequestedAgain) {
  TFakeRenderer g(1);
  TPictureQueue& q = g.GetPictureQueue();
  const std::string path = dir.File("missing.png");
  auto frame = PictureOf(path);
  q.AddRequests({frame.get()});
  WaitFor([&] { return frame->GetPreloadState() == ePreloadDecoded; });
  EXPECT_FALSE(frame->EnsureLoaded(false));
  EXPECT_TRUE(frame->IsFailed());
  WritePng(dir, "missing.png", 16, 16, 9);
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    frame->Draw(1.0f, 0xFFFFFFFF);
    q.AddRequests({frame.get()});
    WaitFor([&] {
      q.UploadLoaded();
      return frame->GetPreloadState() == ePreloadDone;
    });
    EXPECT_FALSE(frame->EnsureLoaded(false));
    EXPECT_EQ(frame->GetTextureSprite(), nullptr);
  }
  EXPECT_EQ(g.uploads, 0);
  EXPECT_EQ(g.draws, 0);
  // Cleared and requested again, it is read.
  frame->Clear();
  q.AddRequests({frame.get()});
  EXPECT_TRUE(frame->EnsureLoaded(false));
  EXPECT_EQ(g.uploads, 1);
}

TEST_F(PictureQueueTest, FourWorkersShareTheRequestsAndStopAtShutdown) {
  std::vector<std::unique_ptr<TPictureIO>> pictures;
  {
    TFakeRenderer g(4);
    // At most one worker per core of the machine.
    EXPECT_EQ(g.GetPictureQueue().GetPreloaderCount(), std::min(4, TPictureQueue::GetMaxPreloaderCount()));
    std::vector<TPictureIO*> list;
    for (int i = 0; i < 12; ++i) {
      pictures.push_back(PictureOf(WritePng(dir, "p" + std::to_string(i) + ".png", 24, 24, static_cast<uint8_t>(i))));
      list.push_back(pictures.back().get());
    }
    g.GetPictureQueue().AddRequests(list);
    for (TPictureIO* p : list) EXPECT_TRUE(p->EnsureLoaded(false));
    // Workers left waiting on their semaphore after a decode end with the renderer.
    auto late = PictureOf(WritePng(dir, "late.png", 24, 24, 99));
    g.GetPictureQueue().AddRequests({late.get()});
    WaitFor([&] { return late->GetPreloadState() == ePreloadDecoded; });
    late.reset();  // withdrawn from the loaded queue, its worker woken
    for (auto& p : pictures) p.reset();
  }
  SUCCEED();
}

TEST_F(PictureQueueTest, StoppingEndsAWorkersPauseWithoutARequest) {
  // With an hour's pause a worker that found nothing to do could only end through the stop.
  const auto usual = GetPreloaderIdlePause();
  SetPreloaderIdlePause(std::chrono::hours(1));
  TPictureQueue q;
  q.StartPreloaders(1, 1 << 16);
  ASSERT_EQ(q.GetPreloaderCount(), 1);
  SetPreloaderIdlePause(usual);
  WaitFor([&] { return q.GetIdlePauseCount() >= 1; });
  q.StopPreloaders();
  EXPECT_EQ(q.GetPreloaderCount(), 0);
  EXPECT_EQ(GetPreloaderIdlePause(), std::chrono::milliseconds(50));
}

TEST_F(PictureQueueTest, WorkerCountIsCutToTheMachinesCores) {
  const int most = TPictureQueue::GetMaxPreloaderCount();
  EXPECT_EQ(most, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  struct TCase {
    int asked, started;
    bool warned;
  };
  const TCase cases[] = {{0, 1, false}, {1, 1, false}, {most, most, false}, {most + 1, most, true}, {100000, most, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE("asked for " + std::to_string(c.asked));
    TLogCapture capture;
    TPictureQueue q;
    q.StartPreloaders(c.asked, 1024);
    EXPECT_EQ(q.GetPreloaderCount(), c.started);
    EXPECT_EQ(capture.Contains(kLogWarning, std::to_string(c.asked) + " picture preloader threads were asked for"),
              c.warned);
    q.StopPreloaders();
  }
}

TEST_F(PictureQueueTest, FailedThreadStartLeavesTheWorkersThatRanAndPicturesStillLoad) {
  if (TPictureQueue::GetMaxPreloaderCount() < 2) GTEST_SKIP() << "one core: no second worker to fail";
  for (int failAt : {0, 1}) {
    SCOPED_TRACE("the thread of worker " + std::to_string(failAt) + " cannot be made");
    int made = 0;
    SetPreloaderThreadMaker([&](std::function<void()> run) {
      if (made++ == failAt) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::move(run));
    });
    TLogCapture capture;
    {
      TFakeRenderer g(2);
      SetPreloaderThreadMaker(nullptr);
      TPictureQueue& q = g.GetPictureQueue();
      EXPECT_EQ(q.GetPreloaderCount(), failAt);
      EXPECT_TRUE(capture.Contains(kLogError, "A picture preloader thread could not be started"));
      auto a = PictureOf(WritePng(dir, "f" + std::to_string(failAt) + ".png", 20, 10, 5));
      q.AddRequests({a.get()});
      // Without a worker nothing is queued; the picture is read where it is drawn.
      EXPECT_EQ(a->GetPreloadState(), failAt == 0 ? ePreloadIdle : ePreloadQueued);
      EXPECT_TRUE(a->EnsureLoaded(false));
      EXPECT_NE(a->GetTextureSprite(), nullptr);
    }
  }
  SetPreloaderThreadMaker(nullptr);
}

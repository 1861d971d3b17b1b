// Component: listener dispatch, event queries, coordinates, dirty marking, the global root,
// requests to the parent, clipping, and the deferred event queue.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "guilib/Component.h"
#include "guilib/Container.h"
#include "tests/guilib/GuiTestSupport.h"

TEST(GuiEventTest, QueriesFollowTheTypeCodes) {
  // Every code from 0 to 28 is run, so a code that slips into or out of a range fails and shows
  // its number. No button is held in these events, so none of them is dragging.
  for (int type = 0; type <= 28; ++type) {
    GuiEvent e = MakeGuiEvent(type);
    EXPECT_EQ(e.IsKeyEvent(), type == 2 || type == 3 || type == 4 || type == 22) << type;
    EXPECT_EQ(e.IsMouseEvent(), type >= 5 && type <= 17) << type;
    EXPECT_EQ(e.IsMouseButton(), type >= 5 && type <= 12) << type;
    EXPECT_EQ(e.IsButtonDown(), type == 5 || type == 7 || type == 9) << type;
    EXPECT_EQ(e.IsButtonUp(), type == 6 || type == 8 || type == 10) << type;
    EXPECT_FALSE(e.IsDragging()) << type;
  }
  GuiEvent drag = PointerEvent(MouseMove, 3, -4);
  // Holding button 3 alone counts as a drag while the left button stays idle.
  drag.button3Held = true;
  EXPECT_TRUE(drag.IsDragging());
  EXPECT_TRUE(drag.IsLeftButtonIdle());
  float px = 0, py = 0;
  drag.GetPosition(px, py);
  EXPECT_FLOAT_EQ(px, 3);
  EXPECT_FLOAT_EQ(py, -4);

  GuiEvent plain;
  EXPECT_EQ(plain.type, 0);
  EXPECT_EQ(plain.sender, nullptr);
  Component c;
  // The two-argument form sets the sender.
  EXPECT_EQ(MakeGuiEvent(CaptureMouse, &c).sender, &c);
}

TEST(ComponentTest, ListenersAreCalledInOrderAndMinusOneHearsEverything) {
  Component c;
  std::vector<std::string> calls;
  c.AddListener(LeftDown, [&](GuiEvent*) { calls.push_back("first"); });
  c.AddListener(-1, [&](GuiEvent* e) { calls.push_back("any " + std::to_string(e->type)); });
  c.AddListener(LeftDown, [&](GuiEvent*) { calls.push_back("second"); });
  // The logged codes show LeftDown as 5, LayoutDone as 18, MouseEnter as 14 and MouseLeave as 15.
  // The -1 listener runs in its registration slot, between the two LeftDown listeners.
  for (int type : {LeftDown, LayoutDone, MouseEnter, MouseLeave}) {
    GuiEvent e = MakeGuiEvent(type);
    EXPECT_TRUE(c.HandleEvent(&e)) << "a plain component takes every event";
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "any 5", "second", "any 18", "any 14", "any 15"}));
  GuiEvent key = MakeGuiEvent(KeyDown);
  Component quiet;
  // A component with no listeners at all still answers true.
  EXPECT_TRUE(quiet.HandleEvent(&key));
}

TEST(ComponentTest, AnEmptyListenerRaisesBadFunctionCallForItsTypeOnly) {
  Component c;
  // An empty std::function is stored without complaint. Calling it throws, and only events of its
  // type call it.
  c.AddListener(KeyDown, GuiListener());
  GuiEvent other = MakeGuiEvent(KeyUp);
  EXPECT_TRUE(c.HandleEvent(&other));
  GuiEvent key = MakeGuiEvent(KeyDown);
  EXPECT_THROW(c.HandleEvent(&key), std::bad_function_call);
}

TEST(ComponentTest, ToRootCoordinatesTruncatesAtEachLevel) {
  BaseContainer root;
  auto* box = new Container;
  box->x = 100;
  box->y = 0;
  root.AddChild(box);
  auto* c = new Component;
  c->x = 10.7f;
  c->y = 20.2f;
  box->AddChild(c);
  int px = 5, py = 5;
  // 10.7 and 20.2 count as 10 and 20: 5 + 10 + 100 = 115 and 5 + 20 + 0 = 25.
  c->ToRootCoordinates(px, py);
  EXPECT_EQ(px, 115);
  EXPECT_EQ(py, 25);
  root.x = 50;  // the root's own position is never added
  px = py = 0;
  box->ToRootCoordinates(px, py);
  EXPECT_EQ(px, 100);
  EXPECT_EQ(py, 0);
}

TEST(ComponentTest, EnablingMarksTheRootDirtyOnlyOnChangeAndVisibilityNever) {
  BaseContainer root;
  auto* box = new Container;
  root.AddChild(box);
  auto* leaf = new Component;
  box->AddChild(leaf);
  ScopedRecordingRenderer gpu;
  RecordingCursorSystem cursors;
  root.SetCursorSystem(&cursors);
  // Draw cleans the root so that each later change can be seen to dirty it or not.
  root.Draw();
  ASSERT_FALSE(root.IsDirty());
  // The leaf is already enabled, so nothing changes and nothing is dirtied. Visibility changes
  // never dirty.
  leaf->SetEnabled(true);
  leaf->SetVisible(false);
  leaf->Hide();
  EXPECT_FALSE(root.IsDirty());
  leaf->SetEnabled(false);
  EXPECT_TRUE(root.IsDirty());
  EXPECT_TRUE(leaf->IsDirty());
  EXPECT_FALSE(leaf->IsEnabled());
}

TEST(ComponentTest, SetSizeOnAPlainComponentChangesNothing) {
  Component c;
  c.SetBounds(Rect(1, 2, 30, 40));
  // A plain component ignores SetSize and keeps the 30 x 40 from SetBounds.
  c.SetSize(200, 100);
  EXPECT_FLOAT_EQ(c.width, 30);
  EXPECT_FLOAT_EQ(c.height, 40);
  EXPECT_FLOAT_EQ(c.maxWidth, kNoMaximum);
}

TEST(ComponentTest, ComponentsWithoutParentShareTheGlobalRoot) {
  Component a, b;
  // A component without a parent gets the one shared global root, and it is the same one for every
  // such component.
  BaseContainer* global = a.GetRootContainer();
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(b.GetRootContainer(), global);
  EXPECT_EQ(a.GetRootContainer(), global);
  BaseContainer own;
  auto* child = new Component;
  own.AddChild(child);
  EXPECT_EQ(child->GetRootContainer(), &own);
  EXPECT_EQ(own.GetRootContainer(), &own);
  // MarkDirty on a parentless component reaches the global root.
  a.MarkDirty();
  EXPECT_TRUE(global->IsDirty());
}

TEST(ComponentTest, RequestsGoToTheParentOnlyWhenThereIsOne) {
  Component orphan;
  orphan.RequestFocus();  // nothing to send to
  orphan.CaptureMouse();
  orphan.ReleaseMouse();
  orphan.ClipToBounds();
  EXPECT_FALSE(orphan.HasFocus());
  EXPECT_FALSE(orphan.IsHovered());
  EXPECT_FALSE(orphan.HasMouseCapture());

  Container box;
  std::vector<std::string> seen;
  box.AddListener(-1, [&](GuiEvent* e) { seen.push_back(std::to_string(e->type)); });
  auto* c = new Component;
  box.AddChild(c);
  // Each request is sent as an event to the parent box. The box's -1 listener logs the codes 0 for
  // focus, 23 for capture and 24 for release.
  c->RequestFocus();
  EXPECT_TRUE(c->HasFocus());
  c->RequestFocus();  // already focused: nothing is sent
  c->CaptureMouse();
  EXPECT_TRUE(c->HasMouseCapture());
  c->ReleaseMouse();
  EXPECT_FALSE(c->HasMouseCapture());
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "23", "24"}));
}

TEST(ComponentTest, ClipRectsMoveUpToTheRootAndClearClipSwitchesOff) {
  ScopedRecordingRenderer gpu;
  BaseContainer root;
  root.SetSize(800, 600);
  auto* box = new Container;
  box->SetBounds(Rect(100, 50, 300, 300));
  root.AddChild(box);
  auto* c = new Component;
  c->SetBounds(Rect(10.5f, 20, 40, 30));
  box->AddChild(c);
  // ClipToBounds clips to c's own bounds in root coordinates, and SetClipRect takes a rectangle
  // relative to c.
  c->ClipToBounds();
  Rect inner(1, 2, 5, 6);
  c->SetClipRect(&inner);
  // ClearClip switches the scissor test off once and adds no box.
  ClearClip();
  ASSERT_EQ(gpu.renderer.scissors.size(), 2u);
  // (110.5, 70, 40, 30) in root coordinates: y = 600 - 30 - 70.
  EXPECT_EQ(gpu.renderer.scissors[0], (RecordingRenderer::Box{110, 500, 40, 30}));
  // (111.5, 72, 5, 6): y = 600 - 6 - 72.
  EXPECT_EQ(gpu.renderer.scissors[1], (RecordingRenderer::Box{111, 522, 5, 6}));
  EXPECT_EQ(gpu.renderer.disables, 1);
}

namespace {

// Records every type delivered and runs an optional hook; it always answers true.
struct Counter : EventHandler {
  std::vector<int> types;
  std::function<void(GuiEvent*)> onEvent;
  bool HandleEvent(GuiEvent* event) override {
    types.push_back(event->type);
    if (onEvent) onEvent(event);
    return true;
  }
};

// QueueEvent takes ownership of a heap-allocated event.
std::unique_ptr<GuiEvent> Heap(int type) { return std::make_unique<GuiEvent>(MakeGuiEvent(type)); }

}  // namespace

TEST(EventQueueTest, DeliversInOrderAndEventsQueuedDuringDeliveryWaitForTheNextCall) {
  Counter a, b;
  a.onEvent = [&](GuiEvent* e) {
    if (e->type == KeyDown) a.QueueEvent(Heap(KeyUp));  // would deadlock under the queue's lock
  };
  a.QueueEvent(Heap(KeyDown));
  b.QueueEvent(Heap(TextInput));
  a.QueueEvent(Heap(LeftDown));
  // One call delivers all three in queue order across both targets. The KeyUp queued during
  // delivery waits for the next call.
  ProcessQueuedEvents();
  EXPECT_EQ(a.types, (std::vector<int>{KeyDown, LeftDown}));
  EXPECT_EQ(b.types, std::vector<int>{TextInput});
  ProcessQueuedEvents();
  EXPECT_EQ(a.types, (std::vector<int>{KeyDown, LeftDown, KeyUp}));
  // Nothing is left, so a third call delivers nothing.
  ProcessQueuedEvents();
  EXPECT_EQ(a.types.size(), 3u);
}

TEST(EventQueueTest, OtherThreadsMayQueueWhileTheDrawingThreadDelivers) {
  Counter target;
  std::atomic<bool> stop{false};
  constexpr int kPerThread = 500;
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; ++t)
    senders.emplace_back([&] {
      // 1500 events in all, queued by three threads at the same time.
      for (int i = 0; i < kPerThread; ++i) target.QueueEvent(Heap(TextInput));
    });
  std::thread drawing([&] {
    while (!stop) ProcessQueuedEvents();
  });
  for (auto& s : senders) s.join();
  stop = true;
  drawing.join();
  // Drains whatever was queued after the drawing thread's last pass.
  ProcessQueuedEvents();
  EXPECT_EQ(target.types.size(), static_cast<size_t>(3 * kPerThread));
}

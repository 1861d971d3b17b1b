// The master control's frame: the order of the layers between the renderer's frame begin and
// present, the splits of GameShaderExclude, the action text's place, the shown interfaces, the
// signals, the screen shake and the edge scrolling of the scene view.
#include "ruvarero/control/MasterControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/Random.h"
#include "graphicslib/GraphicsOGL.h"
#include "kstables/GameIds.h"
#include "ruvarero/control/SceneControl.h"
#include "ruvarero/world/Interface.h"
#include "ruvarero/world/Scene.h"
#include "tests/support/NullRenderer.h"
#include "tests/support/WorldHarness.h"

namespace {

// One log of everything the frame does, in order; "*" marks a layer drawn while the scene drawing
// flag was on.
std::vector<std::string> g_log;
// Appends "*" only when a graphics interface is registered and its scene matrix flag is on, so the
// expected logs show which layers were drawn inside the scene pass. With no registered interface,
// the name comes back unmarked.
std::string Mark(const std::string& what) {
  const TGraphicsInterface* g = GetGraphicsInterface();
  return what + (g && g->IsSceneMatrixOn() ? "*" : "");
}

// Registers itself as the global graphics interface while it lives. The destructor clears the
// global only if it still points here, so it never unsets a renderer registered after it.
class TFrameRenderer : public TNullRenderer {
 public:
  TFrameRenderer() : TNullRenderer(1024, 1, 1024) { SetGraphicsInterface(this); }
  ~TFrameRenderer() override {
    if (GetGraphicsInterface() == this) SetGraphicsInterface(nullptr);
  }
  // "clear" and "keep" tell the frame's opening pass apart from the second pass after a
  // GameShaderExclude split, which shows as "begin keep 0".
  void BeginScene(bool clear, int target) override {
    g_log.push_back(std::string("begin ") + (clear ? "clear " : "keep ") + std::to_string(target));
  }
  // The second flag is logged as "passes" or "plain", which is how the expectations tell the scene
  // pass's end from the split's closing pass.
  void EndScene(bool present, bool passes) override {
    g_log.push_back(std::string("end ") + (present ? "present " : "") + (passes ? "passes" : "plain"));
  }
  void Present() override { g_log.push_back("present"); }
  void SetScreenProjection() override { g_log.push_back("projection"); }
};

class TFakeDevices : public TMasterDevices {
 public:
  bool IsCursorVisible() const override { return cursorVisible; }
  void PaintCursor() override { g_log.push_back(Mark("cursor")); }
  TPoint GetActionTextPosition() const override { return TPoint{100, 100}; }
  // The strength is cut to three characters so the log compares stable text: for example, 1.0f
  // becomes "1.000000" and then "1.0".
  void StartRumble(float strength, int length) override {
    g_log.push_back("rumble " + std::to_string(strength).substr(0, 3) + " " + std::to_string(length));
  }
  void StopRumble() override { g_log.push_back("rumble stop"); }
  bool HasLoadingDisplay() const override { return loadingDisplay; }
  void SetLoadingProgress(int step, int steps) override {
    g_log.push_back("progress " + std::to_string(step) + "/" + std::to_string(steps));
  }
  void PaintLoadingDisplay() override { g_log.push_back("loading"); }
  // Public flags that the tests flip between frames. PaintDialog may also set cursorVisible
  // through dialogShowsCursor.
  bool cursorVisible = true;
  bool loadingDisplay = false;
};

// An interface that records its painting and the scene view's scroll position at that moment.
class TRecordingFace : public TGInterface {
 public:
  // Keeps a reference to the master, so the master must outlive the face. In the fixture tests,
  // the face is a local of the test body and is destroyed before the fixture's master.
  TRecordingFace(const TKesObjRef& face, TMasterControl& master) : TGInterface(face), m_master(master) {}
  void Paint() override {
    std::string line = "face " + std::string(GetName().View());
    // With no current scene, the line carries no position. Otherwise the scroll position read here
    // is the one used while painting, which is how the quake test sees the shifted view.
    if (TGScene* view = m_master.GetCurrentScene())
      line += " @" + std::to_string(view->GetScrollPosition().x) + "," + std::to_string(view->GetScrollPosition().y);
    g_log.push_back(Mark(line));
  }

 private:
  TMasterControl& m_master;
};

// Writes the base class's protected members directly, with a 1280 by 720 screen. Each paint hook
// logs its layer through Mark, so the frame's order and pass can be checked.
class TTestMaster : public TMasterControl {
 public:
  TTestMaster(TKestrune& database, TSceneControl& scenes) {
    m_kestrune = &database;
    m_sceneControl = &scenes;
    m_screenWidth = 1280;
    m_screenHeight = 720;
  }
  void Update() override { g_log.push_back("update"); }
  bool PaintDialog() override {
    g_log.push_back(Mark("dialog"));
    // Makes the cursor visible from inside the frame only when a dialog is shown and the pointer
    // is set. The expected "cursor*" after it shows that the cursor's visibility is read after the
    // dialog layer.
    if (dialogShown && dialogShowsCursor) *dialogShowsCursor = true;  // as the game control's dialog does
    return dialogShown;
  }
  bool PaintTexts() override {
    g_log.push_back(Mark("texts"));
    return textShown;
  }
  void PaintConsole() override { g_log.push_back(Mark("console")); }
  void OnMouseMove(const TPoint&) override {}
  void OnMouseClick(const TPoint&, int) override {}
  void OnMouseHolding(const TPoint&) override {}
  // Appends to the shown list. ShownInterfacesPaintLastFirst expects painting in reverse order, so
  // the last face added here is painted first.
  void Show(TGInterface* face) { m_shownInterfaces.push_back(face); }
  void SetScrollSpeed(float speed) { m_scrollSpeed = speed; }
  bool textShown = false;
  bool dialogShown = false;
  bool* dialogShowsCursor = nullptr;
};

class MasterControlPaintTest : public ::testing::Test {
 protected:
  // Clears the shared log and quietly links the harbour scene as the game's current scene, so
  // master.GetCurrentScene() has a view for View() and the recording faces.
  MasterControlPaintTest() {
    g_log.clear();
    scene = h.Scene("harbour");
    h.Game().AddLink(TGameXML::GameCurrentScene, scene, TLinkNotify::kQuiet);
    master.SetDevices(&devices);
  }
  ~MasterControlPaintTest() override { g_log.clear(); }
  // Runs one Paint and returns a copy of exactly what it recorded. The log is cleared first.
  std::vector<std::string> Frame(bool withFrame = true) {
    g_log.clear();
    master.Paint(withFrame);
    return g_log;
  }
  // Dereferences without a check, so it is only valid while a current scene is linked.
  TGScene& View() { return *master.GetCurrentScene(); }

  // The order of declaration matters: h and scenes must be built before master, which takes
  // h.database and scenes in its constructor.
  TWorldHarness h;
  TFrameRenderer renderer;
  TSceneControl scenes;
  TTestMaster master{h.database, scenes};
  TFakeDevices devices;
  TKesObjRef scene;
};

using Log = std::vector<std::string>;

// Each case moves the split one layer later. With 0, everything is starred and there is one "end
// passes". With 1, the split comes before the faces. With 2, it comes after them. With 3, it comes
// after texts and dialog. The layers after the split are unstarred, between "begin keep 0" and
// "end plain". Projection, console and present always follow.
TEST_F(MasterControlPaintTest, ShaderExcludeSplitsTheFrameAtItsPoint) {
  TKesObjRef faceData = h.Interface("verbs");
  TRecordingFace face(faceData, master);
  master.Show(&face);
  struct Case {
    int exclude;
    Log expected;
  } cases[] = {
      {0, {"begin clear 0", "face verbs @0,0*", "texts*", "dialog*", "cursor*", "end passes", "projection", "console",
           "present"}},
      {1, {"begin clear 0", "end passes", "begin keep 0", "face verbs @0,0", "texts", "dialog", "cursor", "end plain",
           "projection", "console", "present"}},
      {2, {"begin clear 0", "face verbs @0,0*", "end passes", "begin keep 0", "texts", "dialog", "cursor", "end plain",
           "projection", "console", "present"}},
      {3, {"begin clear 0", "face verbs @0,0*", "texts*", "dialog*", "end passes", "begin keep 0", "cursor",
           "end plain", "projection", "console", "present"}},
  };
  h.Game().SetInt(TGameXML::GameDrawActionText, 0, TWriteMode::kSilent);  // no action text: the cursor comes last
  for (const Case& c : cases) {
    h.Game().SetInt(TGameXML::GameShaderExclude, c.exclude, TWriteMode::kSilent);
    EXPECT_EQ(Frame(), c.expected) << "GameShaderExclude " << c.exclude;
    // The scene drawing flag must be off after the frame in every case, including 0, where the
    // frame has no second pass.
    EXPECT_FALSE(renderer.IsSceneMatrixOn()) << "the scene drawing flag is off after the frame";
  }
}

// With exclude 3 and the action text on, the cursor moves into the scene pass, leaving an empty
// second pass: "begin keep 0" is followed directly by "end plain".
TEST_F(MasterControlPaintTest, WithTheActionTextTheCursorIsPaintedBeforeTheSplit) {
  h.Game().SetInt(TGameXML::GameShaderExclude, 3, TWriteMode::kSilent);
  h.Game().SetInt(TGameXML::GameDrawActionText, 1, TWriteMode::kSilent);
  EXPECT_EQ(Frame(), (Log{"begin clear 0", "texts*", "dialog*", "cursor*", "end passes", "begin keep 0", "end plain",
                          "projection", "console", "present"}));
  // A shown text skips the dialog and the action text; the cursor comes after the split.
  master.textShown = true;
  EXPECT_EQ(Frame(), (Log{"begin clear 0", "texts*", "end passes", "begin keep 0", "cursor", "end plain",
                          "projection", "console", "present"}));
  // A shown dialog: no action text, the cursor after the split.
  master.textShown = false;
  master.dialogShown = true;
  EXPECT_EQ(Frame(), (Log{"begin clear 0", "texts*", "dialog*", "end passes", "begin keep 0", "cursor", "end plain",
                          "projection", "console", "present"}));
  // A hidden cursor is painted nowhere; a hidden scene view skips texts and dialog.
  devices.cursorVisible = false;
  // Hiding the view removes texts and dialog. Because the cursor is also hidden, no layer is left
  // in either pass.
  View().SetVisible(false);
  EXPECT_EQ(Frame(), (Log{"begin clear 0", "end passes", "begin keep 0", "end plain", "projection", "console",
                          "present"}));
}

// Painting the dialog makes the cursor visible: a dialog that opens while the cursor is hidden
// has the cursor in its first frame, with or without the action text.
TEST_F(MasterControlPaintTest, TheDialogShowsAHiddenCursorInItsFirstFrame) {
  h.Game().SetInt(TGameXML::GameShaderExclude, 0, TWriteMode::kSilent);
  master.dialogShown = true;
  master.dialogShowsCursor = &devices.cursorVisible;
  // The cursor is hidden again before each frame, so both action text settings start from the same
  // state.
  for (int actionText : {0, 1}) {
    h.Game().SetInt(TGameXML::GameDrawActionText, actionText, TWriteMode::kSilent);
    devices.cursorVisible = false;
    EXPECT_EQ(Frame(),
              (Log{"begin clear 0", "texts*", "dialog*", "cursor*", "end passes", "projection", "console", "present"}))
        << "GameDrawActionText " << actionText;
  }
}

TEST_F(MasterControlPaintTest, SignalsPaintUpdateAndShowLoadingProgress) {
  h.Game().SetInt(TGameXML::GameShaderExclude, 2, TWriteMode::kSilent);
  // The reply code starts at 77 so that the check for 0 proves the signal wrote it.
  TSignal reply;
  reply.code = 77;
  g_log.clear();
  // Here, no face is shown yet. The expected log has no opening begin and no present, and its
  // layers are unstarred.
  master.OnSignal(TSignal(kSignalPaintFrame), reply);
  EXPECT_EQ(reply.code, 0);
  // No frame of its own, but still the split and the console.
  EXPECT_EQ(g_log, (Log{"end passes", "begin keep 0", "texts", "dialog", "cursor", "projection", "console"}));

  TKesObjRef faceData = h.Interface("verbs");
  TRecordingFace face(faceData, master);
  master.Show(&face);
  g_log.clear();
  // PaintInterfaces paints the face outside any scene pass, so it is unstarred. FrameUpdate calls
  // Update. The unknown code 12345 records nothing.
  master.OnSignal(TSignal(kSignalPaintInterfaces), reply);
  master.OnSignal(TSignal(kSignalFrameUpdate), reply);
  master.OnSignal(TSignal(12345), reply);
  EXPECT_EQ(g_log, (Log{"face verbs @0,0", "update"}));

  // values[0] and values[1] arrive as step 3 of 12. With the loading display, they lead to a whole
  // frame of their own that ends with "end present passes".
  TSignal progress(kSignalLoadingProgress);
  progress.values[0] = 3;
  progress.values[1] = 12;
  g_log.clear();
  master.OnSignal(progress, reply);
  EXPECT_EQ(g_log, Log{}) << "no loading display, no loading frame";
  devices.loadingDisplay = true;
  master.OnSignal(progress, reply);
  EXPECT_EQ(g_log, (Log{"progress 3/12", "begin clear 0", "loading", "end present passes"}));
}

TEST_F(MasterControlPaintTest, ShownInterfacesPaintLastFirstAndHideByTheGameFields) {
  TKesObjRef a = h.Interface("a"), b = h.Interface("b"), c = h.Interface("c");
  // Only c survives GameHideInterfaces. Even c vanishes in a menu once
  // GameAutoHideInterfacesInMenu is set, since that case expects an empty log.
  c.SetBool(TGameXML::InterfaceShowAlways, true, TWriteMode::kSilent);
  TRecordingFace fa(a, master), fb(b, master), fc(c, master);
  master.Show(&fa);
  master.Show(&fb);
  master.Show(&fc);
  // Calls PaintInterfaces without a frame, so no entry is starred.
  auto paint = [&] {
    g_log.clear();
    master.PaintInterfaces();
    return g_log;
  };
  EXPECT_EQ(paint(), (Log{"face c @0,0", "face b @0,0", "face a @0,0"}));
  h.Game().SetBool(TGameXML::GameHideInterfaces, true, TWriteMode::kSilent);
  EXPECT_EQ(paint(), (Log{"face c @0,0"})) << "only InterfaceShowAlways while hidden";
  h.Game().SetBool(TGameXML::GameHideInterfaces, false, TWriteMode::kSilent);
  h.Game().SetBool(TGameXML::GameAutoHideInterfacesInMenu, false, TWriteMode::kSilent);
  scene.SetBool(TGameXML::SceneIsMenu, true, TWriteMode::kSilent);
  // With auto hide off, a menu scene leaves all three faces painted.
  EXPECT_EQ(paint().size(), 3u) << "a menu hides nothing without GameAutoHideInterfacesInMenu";
  h.Game().SetBool(TGameXML::GameAutoHideInterfacesInMenu, true, TWriteMode::kSilent);
  EXPECT_EQ(paint(), Log{});
  scene.SetBool(TGameXML::SceneIsMenu, false, TWriteMode::kSilent);
  EXPECT_EQ(paint().size(), 3u);
  // Removing the current-scene link paints nothing, even though faces are still in the shown list.
  h.Game().RemoveLink(TGameXML::GameCurrentScene, scene.GetId(), TLinkNotify::kQuiet);
  EXPECT_EQ(paint(), Log{}) << "no current scene, no interfaces";
}

TEST(MasterControlActionTextTest, PositionByMode) {
  // The expectations fit x = 100 + 300/2 − width/2 and y = 600, with the halves taken by shifts.
  // For example, 100 + 150 − (121 >> 1) = 190.
  const TRect rect{100, 600, 300, 40};
  struct Case {
    int mode;
    TPoint cursor;
    int w, h;
    TPoint expected;
  } cases[] = {
      {1, {500, 300}, 120, 20, {500, 300}},
      {1, {1200, 710}, 120, 20, {1160, 700}},  // kept inside on the right and at the bottom
      {1, {-30, -5}, 10, 10, {-30, -5}},       // never moved at the left or the top
      {1, {200, 100}, 1500, 20, {-220, 100}},  // wider than the screen: runs off the left side
      {2, {500, 300}, 120, 20, {190, 600}},    // centred on the rectangle, hanging from its top
      {2, {500, 300}, 121, 20, {190, 600}},    // arithmetic shifts
      {0, {500, 300}, 120, 20, {0, 0}},
      {7, {500, 300}, 120, 20, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ActionTextPosition(c.mode, c.cursor, c.w, c.h, 1280, 720, rect), c.expected)
        << "mode " << c.mode << " cursor " << c.cursor.x << "," << c.cursor.y << " width " << c.w;
  }
}

TEST_F(MasterControlPaintTest, QuakeShiftsTheSceneWhilePaintingAndRestoresIt) {
  TKesObjRef faceData = h.Interface("verbs");
  TRecordingFace face(faceData, master);
  master.Show(&face);
  // The fractional scroll 100.5 must come back exactly after each frame, not rounded to 100.
  View().ResetArea(3000, 720);
  View().SetScrollPosition(TPoint{100, 0});
  View().GetScrollPositionD().x = 100.5;
  // A fixed seed makes the 40 offsets repeatable.
  SeedRandom(7);
  g_log.clear();
  master.StartQuake(10, 0);
  // The rumble runs at strength 1.0 with a length of −1, whatever the force.
  EXPECT_EQ(g_log, (Log{"rumble 1.0 -1"}));
  EXPECT_TRUE(master.IsQuaking());
  std::vector<TPoint> offsets;
  for (int frame = 0; frame < 40; ++frame) {
    h.clock.Advance(2);  // more than the interval of 1 ms (0 behaves as 1)
    const Log log = Frame();
    const TPoint o = master.GetQuakeOffset();
    EXPECT_GE(o.x, -10);
    EXPECT_LE(o.x, 9);
    EXPECT_GE(o.y, -10);
    EXPECT_LE(o.y, 9);
    offsets.push_back(o);
    // The face is painted at the scroll position minus the offset. For example, an offset of (3,
    // −2) paints at "@97,2".
    EXPECT_EQ(log[1], "face verbs @" + std::to_string(100 - o.x) + "," + std::to_string(0 - o.y) + "*");
    EXPECT_EQ(View().GetScrollPosition(), (TPoint{100, 0})) << "restored after the frame";
    EXPECT_DOUBLE_EQ(View().GetScrollPositionD().x, 100.5);
  }
  int changes = 0;
  for (size_t i = 1; i < offsets.size(); ++i) changes += offsets[i] == offsets[i - 1] ? 0 : 1;
  // 39 comparisons between neighbours are made. A random draw may repeat, so only more than 30
  // changes are required.
  EXPECT_GT(changes, 30) << "a new offset on (almost) every frame";

  // Within the interval the offset stays.
  master.StartQuake(10, 1000);
  const TPoint held = master.GetQuakeOffset();
  h.clock.Advance(500);
  Frame();
  EXPECT_EQ(master.GetQuakeOffset(), held);

  g_log.clear();
  master.StopQuake();
  EXPECT_EQ(g_log, (Log{"rumble stop"}));
  EXPECT_FALSE(master.IsQuaking());
  // After stopping, the offset is gone and the face is painted at the unshifted (100, 0).
  EXPECT_EQ(Frame()[1], "face verbs @100,0*");
}

TEST_F(MasterControlPaintTest, QuakeWithoutForceOnlyRumbles) {
  TKesObjRef faceData = h.Interface("verbs");
  TRecordingFace face(faceData, master);
  master.Show(&face);
  // A force of zero or below still starts the rumble but never moves the view.
  for (int force : {0, -5}) {
    g_log.clear();
    master.StartQuake(force, 0);
    EXPECT_EQ(g_log, (Log{"rumble 1.0 -1"}));
    h.clock.Advance(5);
    EXPECT_EQ(Frame()[1], "face verbs @0,0*") << "force " << force;
    EXPECT_EQ(master.GetQuakeOffset(), (TPoint{0, 0}));
  }
}

class MasterControlEdgeScrollTest : public MasterControlPaintTest {
 protected:
  // With 2560 by 1440 content and a 1280 by 720 view, the scroll position can reach 1280
  // horizontally and 720 vertically. The zone is 5 px wide and the speed is 0.25 px per ms.
  MasterControlEdgeScrollTest() {
    View().ResetArea(2560, 1440);
    View().SetViewSize(1280, 720);
    View().SetEdgeScrolling(true);
    h.Game().SetInt(TGameXML::GameCursorHorizontalScrollDistance, 5, TWriteMode::kSilent);
    h.Game().SetInt(TGameXML::GameCursorVerticalScrollDistance, 5, TWriteMode::kSilent);
    master.SetScrollSpeed(0.25f);
  }
  // Goes through the mouse dispatch, which stores the position that edge scrolling reads.
  void Mouse(int x, int y) { master.DispatchMouseEvent(eEvtMouseMove, TPoint{x, y}); }
  void Step(int ms) {
    h.clock.Advance(ms);
    master.ScrollAtScreenEdges();
  }
};

TEST_F(MasterControlEdgeScrollTest, ScrollsByElapsedTimeTimesSpeed) {
  Mouse(1279, 300);
  master.ScrollAtScreenEdges();  // the stopwatch starts: no time has passed
  EXPECT_TRUE(master.IsCursorInScrollZone());
  EXPECT_DOUBLE_EQ(View().GetScrollPositionD().x, 0.0);
  // 20 ms at 0.25 px/ms gives 5 px.
  Step(20);
  EXPECT_DOUBLE_EQ(View().GetScrollPositionD().x, 5.0) << "20 ms at 0.25 px/ms";
  Step(600);
  EXPECT_DOUBLE_EQ(View().GetScrollPositionD().x, 6.0) << "after a pause of more than 500 ms, one pixel";
  Mouse(640, 719);
  Step(40);
  // The bottom edge scrolls down by 40 × 0.25 = 10 px, while x stays at 6.
  EXPECT_DOUBLE_EQ(View().GetScrollPositionD().y, 10.0);
  EXPECT_DOUBLE_EQ(View().GetScrollPositionD().x, 6.0);
  Mouse(0, 0);
  Step(8);
  // The corner scrolls both axes: 8 × 0.25 = 2 px, so x goes from 6 to 4 and y from 10 to 8.
  EXPECT_DOUBLE_EQ(View().GetScrollPositionD().x, 4.0);
  EXPECT_DOUBLE_EQ(View().GetScrollPositionD().y, 8.0);
  Mouse(640, 360);
  Step(20);
  EXPECT_FALSE(master.IsCursorInScrollZone());
  EXPECT_DOUBLE_EQ(View().GetScrollPositionD().x, 4.0);
}

TEST_F(MasterControlEdgeScrollTest, EdgesThatCannotScrollStillSetTheZoneFlag) {
  // x = 2 is inside the 5 px zone. The first call only starts the stopwatch.
  Mouse(2, 300);
  master.ScrollAtScreenEdges();
  Step(20);
  EXPECT_TRUE(master.IsCursorInScrollZone());
  EXPECT_EQ(View().GetScrollPosition(), (TPoint{0, 0})) << "the left edge at scroll 0 does not scroll";
  // At the right end of the content the view stays.
  View().SetScrollX(1280.0f);
  Mouse(1279, 300);
  Step(20);
  // 1280 is the content width minus the view width, so the right edge cannot push further.
  EXPECT_DOUBLE_EQ(View().GetScrollPositionD().x, 1280.0);
  // Without edge scrolling the zone flag is cleared.
  View().SetEdgeScrolling(false);
  Step(20);
  EXPECT_FALSE(master.IsCursorInScrollZone());
  // Once quit is requested nothing changes any more.
  View().SetEdgeScrolling(true);
  master.RequestQuit();
  Step(20);
  EXPECT_FALSE(master.IsCursorInScrollZone());
}

TEST(MasterControlHandlersTest, HandlerListsKeepTheFirstRegistration) {
  TWorldHarness h;
  TSceneControl scenes;
  TTestMaster master(h.database, scenes);
  // The second "onMouse" is ignored and the first registration's codes {1, 2} are kept. The list
  // grows only for the new name.
  master.AddMouseEventHandler(L"onMouse", {1, 2});
  master.AddMouseEventHandler(L"onMouse", {3});
  master.AddMouseEventHandler(L"other", {4});
  ASSERT_EQ(master.GetMouseEventHandlers().size(), 2u);
  EXPECT_EQ(master.GetMouseEventHandlers()[0].codes, (std::vector<int>{1, 2}));
  // Removal reports whether the name was present: true the first time, false once it is gone.
  EXPECT_TRUE(master.RemoveMouseEventHandler(L"onMouse"));
  EXPECT_FALSE(master.RemoveMouseEventHandler(L"onMouse"));
  EXPECT_EQ(master.GetMouseEventHandlers()[0].name, L"other");
  master.AddKeyEventHandler(L"k1");
  master.AddKeyEventHandler(L"k2");
  // A key handler added twice is kept once, at its first place.
  master.AddKeyEventHandler(L"k1");
  EXPECT_EQ(master.GetKeyEventHandlers(), (std::vector<std::wstring>{L"k1", L"k2"}));
  EXPECT_FALSE(master.RemoveKeyEventHandler(L"k3"));
  EXPECT_EQ(master.GetKeyEventHandlers().size(), 2u);
  EXPECT_TRUE(master.RemoveKeyEventHandler(L"k1"));
  EXPECT_EQ(master.GetKeyEventHandlers(), (std::vector<std::wstring>{L"k2"}));
}

std::vector<std::string> g_handlerCalls;
// Builds the name by narrowing each wide character, which is enough for the ASCII names used here.
void RecordHandler(const std::wstring& name, int code, const TPoint& p) {
  g_handlerCalls.push_back(std::string(name.begin(), name.end()) + " " + std::to_string(code) + " " +
                           std::to_string(p.x) + "," + std::to_string(p.y));
}
void RecordValuesHandler(const std::wstring& name, int code, const TPoint& p, float a, float b, int v) {
  RecordHandler(name, code, p);
  // Each float is cut to four characters: 0.5 becomes "0.50" and 1.25 becomes "1.25".
  g_handlerCalls.back() += " " + std::to_string(a).substr(0, 4) + " " + std::to_string(b).substr(0, 4) + " " +
                           std::to_string(v);
}

// Records which of the game control's mouse callbacks a dispatch reaches.
class TClickMaster : public TTestMaster {
 public:
  using TTestMaster::TTestMaster;
  void OnMouseMove(const TPoint&) override { calls.push_back("move"); }
  void OnMouseClick(const TPoint&, int code) override { calls.push_back("click " + std::to_string(code)); }
  void OnMouseHolding(const TPoint&) override { calls.push_back("holding"); }
  std::vector<std::string> calls;
};

TEST(MasterControlDispatchTest, HandlersFirstOncePerEventThenTheGameControl) {
  TWorldHarness h;
  TSceneControl scenes;
  TClickMaster master(h.database, scenes);
  g_handlerCalls.clear();
  SetScriptMouseHandlerCaller(&RecordHandler);
  SetScriptMouseHandlerValuesCaller(&RecordValuesHandler);
  master.AddMouseEventHandler(L"twice", {3, 3, 4});
  master.AddMouseEventHandler(L"all", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
  // Each code goes to the script handlers in the order they were registered. Only some codes then
  // reach the game control, listed below in code order.
  for (int code = 1; code <= 14; ++code) master.DispatchMouseEvent(code, TPoint{code, 2 * code});
  EXPECT_EQ(master.calls, (std::vector<std::string>{"move", "click 2", "click 4", "click 5", "holding", "click 9",
                                                     "click 11", "click 12", "click 13"}));
  EXPECT_EQ(master.GetMousePosition(), (TPoint{14, 28}));
  // 14 calls go to "all", plus "twice" for codes 3 and 4, giving 16. Code 3 gives the entries at
  // indices 2 and 3, "twice" first.
  ASSERT_EQ(g_handlerCalls.size(), 16u);
  EXPECT_EQ(g_handlerCalls[2], "twice 3 3,6") << "a code listed twice calls the handler once";
  EXPECT_EQ(g_handlerCalls[3], "all 3 3,6");
  // The dispatch with values: only the handlers, the position not stored.
  g_handlerCalls.clear();
  master.calls.clear();
  // Code 4 reaches "twice" once here as well, so the repeated code does not double the call.
  master.DispatchMouseEvent(4, TPoint{7, 8}, 0.5f, 1.25f, 9);
  EXPECT_EQ(g_handlerCalls, (std::vector<std::string>{"twice 4 7,8 0.50 1.25 9", "all 4 7,8 0.50 1.25 9"}));
  EXPECT_TRUE(master.calls.empty());
  EXPECT_EQ(master.GetMousePosition(), (TPoint{14, 28}));
  // The callers are set through free functions that outlive this test, so they are cleared before
  // the records go out of scope.
  SetScriptMouseHandlerCaller(nullptr);
  SetScriptMouseHandlerValuesCaller(nullptr);
}

}  // namespace

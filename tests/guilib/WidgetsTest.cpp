// Labels, buttons, check boxes and radio buttons inside a root with a recording skin and font:
// the check box's press and toggle (also without a press) and its drawn states, the radio
// button's selection and listeners, the label's size and text cache.
#include <gtest/gtest.h>

#include "guilib/BaseContainer.h"
#include "guilib/GuiFont.h"
#include "guilib/Widgets.h"
#include "tests/guilib/GuiTestSupport.h"

namespace {

using Log = std::vector<std::string>;

// Fixture like the text box's but with no clipboard; each test creates its widgets and adds them
// to the root.
class WidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGuiFont(&font);
    auto recording = std::make_unique<RecordingSkin>(&skinLog);
    skin = recording.get();
    root.SetSkinManager(std::move(recording));
    root.SetCursorSystem(&cursors);
    root.SetSize(400, 300);
  }
  void TearDown() override { SetGuiFont(nullptr); }
  // The event goes through the root, so hover and press routing apply; its return value is the
  // root's answer.
  bool Send(int type, int px, int py) {
    GuiEvent e = PointerEvent(type, px, py);
    return root.HandleEvent(&e);
  }
  // Both logs are cleared and the root is drawn once. Skin entries come first, then font entries,
  // so the result does not show how skin and font calls were interleaved.
  Log DrawLog() {
    skinLog.clear();
    font.placed.clear();
    root.Draw();
    Log all = skinLog;
    all.insert(all.end(), font.placed.begin(), font.placed.end());
    return all;
  }

  ScopedRecordingRenderer gpu;
  FakeFont font{&gpu.renderer};
  RecordingCursorSystem cursors;
  Log skinLog;
  RecordingSkin* skin = nullptr;
  // Declared after skinLog and cursors, so root is destroyed while they still exist.
  BaseContainer root;
};

}  // namespace

TEST_F(WidgetsTest, CheckBoxPressesTogglesAndDrawsItsState) {
  auto* box = new CheckBox("Ton");
  box->SetBounds(Rect(10, 20, 100, 30));
  root.AddChild(box);
  skin->textOffset = Rect(24, 6, 0, 0);
  EXPECT_EQ(box->minHeight, 30.0f);
  EXPECT_EQ(box->maxHeight, 30.0f);

  // The label text is placed at 34,26: the box origin (10,20) plus the text offset (24,6).
  EXPECT_EQ(DrawLog(), (Log{"control 12 state 1 variant 0 at 10,20", "Ton at 34,26 colour 16777215"}));
  Send(MouseMove, 15, 25);
  EXPECT_EQ(DrawLog()[0], "control 12 state 2 variant 0 at 10,20");
  // This draw clears the dirty flag, so IsDirty at the next check can only come from the press.
  root.Draw();
  Send(LeftDown, 15, 25);
  EXPECT_TRUE(root.IsDirty()) << "a press redraws";
  EXPECT_EQ(DrawLog()[0], "control 12 state 3 variant 0 at 10,20");
  Send(LeftUp, 15, 25);
  EXPECT_TRUE(box->IsChecked());
  EXPECT_FALSE(box->IsPressed());
  EXPECT_EQ(DrawLog()[0], "control 12 state 2 variant 4 at 10,20") << "hover-checked";

  // Press, leave and come back with the button held: the press is gone, the release still toggles.
  Send(LeftDown, 15, 25);
  // Leaving with the button held cancels the pressed state, but the release back on the box still
  // toggles it from checked to unchecked.
  Send(MouseMove, 300, 250);
  Send(MouseMove, 15, 25);
  EXPECT_FALSE(box->IsPressed());
  Send(LeftUp, 15, 25);
  EXPECT_FALSE(box->IsChecked());

  // A release that had no press on the box toggles it too.
  GuiEvent up = PointerEvent(LeftUp, 0, 0);
  EXPECT_TRUE(box->HandleEvent(&up));
  EXPECT_TRUE(box->IsChecked());
  box->SetChecked(false);
  EXPECT_FALSE(box->IsChecked());
  int heard = 0;
  // The listener never runs, although the release still toggles the box.
  box->AddListener(-1, [&](GuiEvent*) { ++heard; });
  box->HandleEvent(&up);
  EXPECT_EQ(heard, 0) << "a check box does not call its component listeners";
}

TEST_F(WidgetsTest, RadioButtonSelectsAndTellsItsListeners) {
  auto* radio = new RadioButton("Eins");
  radio->SetBounds(Rect(0, 0, 120, 40));
  root.AddChild(radio);
  EXPECT_EQ(radio->maxHeight, 30.0f);
  EXPECT_EQ(radio->minHeight, 0.0f);
  Log heard;
  radio->selectListeners.push_back([&](bool on) { heard.push_back(on ? "first true" : "first false"); });
  radio->selectListeners.push_back([&](bool on) { heard.push_back(on ? "second true" : "second false"); });

  Send(MouseMove, 5, 5);
  // The root reports false, yet the radio button becomes selected and both listeners run in the
  // order they were added.
  EXPECT_FALSE(Send(LeftUp, 5, 5)) << "a radio button reports its click as not handled";
  EXPECT_TRUE(radio->IsSelected());
  EXPECT_EQ(heard, (Log{"first true", "second true"}));
  Send(LeftUp, 5, 5);
  EXPECT_EQ(heard.size(), 4u) << "clicking a selected button tells the listeners again";

  // The "check" entry appears only while the button is selected.
  EXPECT_EQ(DrawLog(), (Log{"control 11 state 2 variant 0 at 0,0 120x40", "check at 0,0", "Eins at 0,0 colour 16777215"}));
  radio->SetSelected(false);
  Send(MouseMove, 300, 200);
  EXPECT_EQ(DrawLog(), (Log{"control 11 state 1 variant 0 at 0,0 120x40", "Eins at 0,0 colour 16777215"}));

  // A listener that deselects the clicked button has the last word.
  radio->selectListeners.push_back([radio](bool) { radio->SetSelected(false); });
  GuiEvent up = PointerEvent(LeftUp, 0, 0);
  radio->HandleEvent(&up);
  EXPECT_FALSE(radio->IsSelected());
  // An empty std::function in the list throws std::bad_function_call when called, and the test
  // expects the exception to leave HandleEvent.
  radio->selectListeners.push_back(nullptr);
  EXPECT_THROW(radio->HandleEvent(&up), std::bad_function_call);
}

TEST_F(WidgetsTest, LabelSizesFollowTheTextAndTheCacheIsRebuiltAfterAChange) {
  auto* label = new Label("Hallo");
  root.AddChild(label);
  // The width is 8 pixels per character: 5 characters in "Hallo" give 40, and 6 in "Welt!!" give
  // 48.
  EXPECT_EQ(label->maxWidth, 40.0f);
  EXPECT_EQ(label->maxHeight, 16.0f);
  EXPECT_EQ(label->minWidth, 10.0f);
  Label empty("");
  EXPECT_EQ(empty.maxWidth, 0.0f);
  label->SetBounds(Rect(3, 4, 40, 16));
  root.Draw();
  root.Draw();
  label->SetText("Welt!!");
  EXPECT_EQ(label->maxWidth, 48.0f);
  root.Draw();
  // The first draw builds the geometry, the second reuses it, and the draw after SetText builds it
  // again.
  EXPECT_EQ(font.drawn, (Log{"built Hallo", "cached 30", "built Welt!!"}));
  EXPECT_EQ(font.placed.back(), "Welt!! at 3,4 colour 16777215");
}

TEST_F(WidgetsTest, AButtonDrawsNothingAndReactsThroughItsListeners) {
  auto* button = new Button("OK");
  button->SetBounds(Rect(0, 0, 50, 20));
  root.AddChild(button);
  int clicks = 0;
  button->AddListener(LeftUp, [&](GuiEvent*) { ++clicks; });
  Send(MouseMove, 5, 5);
  Send(LeftUp, 5, 5);
  EXPECT_EQ(clicks, 1);
  // A button produces no skin or font entries; it is seen only through its LeftUp listener.
  EXPECT_TRUE(DrawLog().empty());
}

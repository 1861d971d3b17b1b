// The spinner: a text box that shows the number last set, unbounded by its range, and keeps that
// number while the user edits the text.
#include <gtest/gtest.h>

#include <climits>

#include "guilib/BaseContainer.h"
#include "guilib/GuiFont.h"
#include "guilib/Spinner.h"
#include "tests/guilib/GuiTestSupport.h"

namespace {

class SpinnerTest : public ::testing::Test {
 protected:
  void SetUp() override { SetGuiFont(&font); }
  void TearDown() override { SetGuiFont(nullptr); }
  ScopedRecordingRenderer gpu;
  FakeFont font{&gpu.renderer};
};

}  // namespace

TEST_F(SpinnerTest, ShowsItsNumberUnbounded) {
  // The spinner starts with 42 as its number, and the text shows it. GetValue reports the same
  // number.
  Spinner spinner(0, 100, 42);
  EXPECT_EQ(spinner.GetText(), "42");
  EXPECT_EQ(spinner.GetValue(), 42);
  EXPECT_EQ(spinner.maxHeight, 32.0f);
  EXPECT_EQ(spinner.minHeight, 35.0f);
  EXPECT_EQ(spinner.cursors[0].position, 0u) << "showing a number does not move the cursor";

  struct Case {
    int value;
    const char* text;
  } cases[] = {{INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}, {500, "500"}, {-7, "-7"}, {0, "0"}};
  for (const Case& c : cases) {
    spinner.SetValue(c.value);
    EXPECT_EQ(spinner.GetText(), c.text);
    EXPECT_EQ(spinner.GetValue(), c.value);
  }
  spinner.SetRange(10, 20);
  spinner.SetValue(5);
  EXPECT_EQ(spinner.GetText(), "5") << "the range never limits the value";
}

TEST_F(SpinnerTest, EditingKeepsTheNumberLastSet) {
  BaseContainer root;
  auto* spinner = new Spinner(0, 100, 42);
  root.AddChild(spinner);
  bool heard = false;
  spinner->changeListeners.push_back([&](int32_t) { heard = true; });
  spinner->SetValue(17);
  EXPECT_FALSE(heard) << "setting a value tells no listener";
  EXPECT_FALSE(spinner->IsDirty());
  // Places the cursor at position 2, just after the two digits of "17".
  spinner->cursors[0] = TextCursor(2, 0, 0);
  GuiEvent typed = MakeGuiEvent(TextInput);
  typed.keyCode = '5';
  // The typed '5' changes only the text. GetValue keeps 17 until SetValue is called again.
  EXPECT_TRUE(spinner->HandleEvent(&typed));
  EXPECT_EQ(spinner->GetText(), "175");
  EXPECT_EQ(spinner->GetValue(), 17);
  // A shorter number keeps the cursor inside the text.
  spinner->SetValue(3);
  // The typed edit left the cursor at 3. "3" is one character long, so the position is cut to 1.
  EXPECT_EQ(spinner->cursors[0].position, 1u);
}

TEST_F(SpinnerTest, DefaultSpinnerIsEmptyWithValueZero) {
  Spinner spinner;
  // A spinner built without arguments has no text, yet GetValue reports 0. Its maximum height is
  // 35, where the constructor with arguments sets 32.
  EXPECT_EQ(spinner.GetValue(), 0);
  EXPECT_TRUE(spinner.IsEmpty());
  EXPECT_EQ(spinner.maxHeight, 35.0f);
}

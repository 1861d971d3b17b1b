// Spinner: a one-line text box that shows the integer it was last given, in decimal. It edits like
// a text box and is drawn as one; its number changes only when a caller sets it (no step buttons,
// no arrow keys, no parsing of the edited text). It keeps a range of two bounds for its callers
// but never limits the number by them.
#pragma once

#include <cstdint>

#include "guilib/TextBox.h"

class Spinner : public TextBox {
 public:
  // An empty spinner whose value and bounds are 0.
  Spinner() = default;
  // Shows the value; the maximum height becomes 32.
  Spinner(int boundA_, int boundB_, int value_);

  bool HandleEvent(GuiEvent* event) override { return TextBox::HandleEvent(event); }
  void Draw() override { TextBox::Draw(); }

  // Stores the number and shows it (the cursor stays, listeners are not told).
  void SetValue(int v);
  // The number last set, whatever the text shows after editing.
  int GetValue() const { return value; }
  // Note the order: the first argument is the constructor's second bound and the other way round.
  void SetRange(int first, int second) {
    boundB = first;
    boundA = second;
  }

 private:
  void ShowValue();

  int32_t boundA = 0;
  int32_t boundB = 0;
  int32_t value = 0;
};

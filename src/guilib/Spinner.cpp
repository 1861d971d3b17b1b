/*
 * Turns a Spinner's integer into decimal text through TextBox::SetText, at construction and on
 * each SetValue.
 */
#include "guilib/Spinner.h"

#include <charconv>
#include <string>

Spinner::Spinner(int boundA_, int boundB_, int value_) : boundA(boundA_), boundB(boundB_), value(value_) {
  maxHeight = 32.0f;
  ShowValue();
}

void Spinner::SetValue(int v) {
  value = v;
  ShowValue();
}

void Spinner::ShowValue() {
  char digits[32];
  // 32 bytes hold any int in decimal, sign included.
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  SetText(std::string(digits, result.ptr));
}

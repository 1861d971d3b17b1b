// The text-bearing widgets: Label (one line of text), Button (a bare component that reacts only
// through its listeners), CheckBox (a two-state box painted by the skin with its label) and
// RadioButton (a selectable item painted by the skin; a click selects it and tells its select
// listeners). They paint through the root's skin and write with the toolkit font (GetGuiFont).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "guilib/Component.h"
#include "guilib/Rect.h"

class Label : public Component {
 public:
  explicit Label(const std::string& text);
  // Replaces the text; the size limits follow it (no dirty marking, no layout).
  void SetText(const std::string& newText);
  const std::string& GetText() const { return text; }
  // Writes the text at the drawing origin (no background).
  void Draw() override;

  TextBufferCache textCache;

 private:
  std::string text;
};

class Button : public Component {
 public:
  explicit Button(const std::string& label_ = std::string()) : label(label_) {}
  // A button paints nothing; applications draw around it or listen to it.
  void Draw() override {}

  std::string label;
};

class CheckBox : public Component {
 public:
  explicit CheckBox(const std::string& label_ = std::string());
  void SetText(const std::string& newLabel) { label = newLabel; }
  bool IsChecked() const { return checked; }
  void SetChecked(bool value) { checked = value; }
  bool IsPressed() const { return pressed; }
  // LeftDown presses, LeftUp toggles (also without an earlier press), entering or leaving
  // releases the press; true for every event (listeners are not called).
  bool HandleEvent(GuiEvent* event) override;
  // The skin's check box (control 12) at its own size in the state of the press, the pointer and
  // the checked value, then the label at the skin's text offset.
  void Draw() override;
  // The skin state Draw paints: 3 pressed, 2 under the pointer, else 1.
  int GetSkinState() const;

 private:
  bool pressed = false;
  bool checked = false;
  std::string label;
};

class RadioButton : public Component {
 public:
  explicit RadioButton(const std::string& label_);
  void SetText(const std::string& newLabel);
  bool IsSelected() const { return selected; }
  void SetSelected(bool value) { selected = value; }
  // LeftUp selects the button and calls every select listener with true; false for every event.
  bool HandleEvent(GuiEvent* event) override;
  // The skin's control 11 over the whole button, the "check" face while selected, the label.
  void Draw() override;

  std::vector<std::function<void(bool)>> selectListeners;
  TextBufferCache textCache;

 private:
  bool selected = false;
  std::string label;
};

#!/usr/bin/env bash
# The GUI toolkit is linked into the player: the executable carries its classes (the root, the skin
# manager, the widgets, the text box and script editor, the sizers) although nothing calls them.
# Argument: the player.
set -u
player=$1
fail=0
symbols=$(nm -C "$player" 2>/dev/null) || { echo "FAIL: nm could not read $player"; exit 1; }
for name in 'BaseContainer::Draw()' 'SkinManager::LoadSkin(' 'ScriptEditor::' 'TextBox::Draw()' \
            'SwitchableComponent::' 'FormSizer::' 'GridSizer::' 'TabButton::Draw()' 'Spinner::'; do
  if ! grep -qF " $name" <<<"$symbols"; then
    echo "FAIL: the player does not carry $name"
    fail=1
  fi
done
exit $fail

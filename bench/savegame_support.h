// What the savegame benchmarks share: the Lua chunk that makes 2,000 script variables, and a
// renderer whose last frame is a 1280 x 720 picture (the snapshot a savegame takes).
#pragma once

#include <cstdint>

#include "graphicslib/PictureIO.h"
#include "tests/support/NullRenderer.h"

// 2,000 globals: numbers, strings and booleans, and every tenth a small table with a nested one.
inline const char* const kScriptVariables =
    "for i = 1, 2000 do\n"
    "  local k = i % 10\n"
    "  if k == 0 then _G['var' .. i] = {i, i * 0.5, name = 'entry ' .. i, flags = {open = true, count = i}}\n"
    "  elseif k < 4 then _G['var' .. i] = i * 1.25\n"
    "  elseif k < 8 then _G['var' .. i] = 'text of variable ' .. i\n"
    "  else _G['var' .. i] = (i % 2 == 0) end\n"
    "end";

// A renderer whose last frame is a 1280 x 720 picture; it is the program's graphics interface
// while it lives.
class TFrameRenderer : public TNullRenderer {
 public:
  TFrameRenderer() : TNullRenderer(16384, 1, 1024) {
    auto* pixels = new uint8_t[1280 * 720 * 4];
    for (int i = 0; i < 1280 * 720; ++i) {
      pixels[4 * i] = static_cast<uint8_t>(i * 7);
      pixels[4 * i + 1] = static_cast<uint8_t>(i >> 5);
      pixels[4 * i + 2] = static_cast<uint8_t>(i >> 11);
      pixels[4 * i + 3] = 0xFF;
    }
    m_frame.SetSize(1280, 720);
    m_frame.SetPixels(pixels, 1280, 720, true, 1, 0);
    SetGraphicsInterface(this);
  }
  ~TFrameRenderer() override { SetGraphicsInterface(nullptr); }
  TPictureIO& GetScreenPicture() override { return m_frame; }

 private:
  TPictureIO m_frame;
};

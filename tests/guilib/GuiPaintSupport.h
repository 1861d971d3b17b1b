// A renderer without a window for the skin and widget tests: uploads only take the picture's size,
// and every primitive the toolkit paints with is recorded as one line of text
// ("fill 10,20 30x40 c=0x123456 a=1", "sprite src 0,0 4x4 dst 10,20 4x4 tint=0xffffff", ...).
// It is the program's graphics interface while it lives.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "graphicslib/Texture.h"
#include "tests/support/NullRenderer.h"

class PaintRecorder : public TNullRenderer {
 public:
  // Installs itself as the graphics interface on construction, so code that paints through that
  // interface reaches this recorder.
  PaintRecorder() : TNullRenderer(1024, 1, 1024) { SetGraphicsInterface(this); }
  // Clears the sprite cache first, then resets the interface only if it still points here, which
  // leaves any renderer installed later in place.
  ~PaintRecorder() override {
    ClearSpriteCache();
    if (GetGraphicsInterface() == this) SetGraphicsInterface(nullptr);
  }

  // Pads to at least six hex digits, and wider values print in full, as 0xffff00ff in the editor's
  // cursor line shows.
  static std::string Hex(uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%06x", c);
    return buf;
  }
  // %g drops trailing zeros, so 1 prints as 1 and 0.6 as 0.6.
  static std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
  }
  static std::string Box(const TRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
  }

  void FillGradientRect(const TRect& r, uint32_t top, uint32_t bottom, float a1, float a2) override {
    calls.push_back("gradient " + Box(r) + " " + Hex(top) + "-" + Hex(bottom) + " a=" + Num(a1) + "," + Num(a2));
  }
  void FillRect(const TRect& r, uint32_t colour, float alpha) override {
    calls.push_back("fill " + Box(r) + " c=" + Hex(colour) + " a=" + Num(alpha));
  }
  void DrawRect(const TRect& r, uint32_t colour, float alpha) override {
    calls.push_back("rect " + Box(r) + " c=" + Hex(colour) + " a=" + Num(alpha));
  }
  void DrawLine(const TPoint& a, const TPoint& b, uint32_t colour, float alpha) override {
    calls.push_back("line " + std::to_string(a.x) + "," + std::to_string(a.y) + "-" + std::to_string(b.x) + "," +
                    std::to_string(b.y) + " c=" + Hex(colour));
  }
  // Keeps no pixels: the sprite gets only its dimensions and a size of four bytes per pixel (64
  // for a 4x4 picture), and the call is counted in `uploads`.
  bool UploadSprite(TTextureSprite*& out, const uint8_t*, int width, int height, int, int, bool) override {
    out = new TTextureSprite();
    out->SetDimensions(width, height);
    out->SetSize(width * height * 4);
    ++uploads;
    return true;
  }
  void DrawSprite(const TTextureSprite* sprite, const TRect& source, const TRectF& dest, float alpha, bool mirrored,
                  const uint32_t* colour, int passIndex, float rotation, const int* pivot, float scale,
                  bool applyWorld) override {
    std::string line = "sprite src " + Box(source) + " dst " + Num(dest.x) + "," + Num(dest.y) + " " +
                       Num(dest.width) + "x" + Num(dest.height);
    // A null colour prints as white, 0xffffff.
    line += " tint=" + Hex(colour ? *colour : 0xFFFFFFu);
    // Any departure from an ordinary call adds a single marker in place of the values: alpha other
    // than 1, mirroring, a pass other than -1, rotation, scale other than 1, no world transform,
    // or a pivot missing or not -1,-1.
    if (alpha != 1.0f || mirrored || passIndex != -1 || rotation != 0.0f || scale != 1.0f || !applyWorld ||
        !pivot || pivot[0] != -1 || pivot[1] != -1)
      line += " (unusual parameters)";
    if (!sprite) line += " (no texture)";
    calls.push_back(line);
  }
  // Particle drawing records nothing and reports false.
  bool DrawParticleSystem(TParticleSystem&) override { return false; }
  bool DrawParticleEmitter(TParticleEmitter&, const TTextureSprite*, const float*, const float*) override {
    return false;
  }

  // Holds one line per primitive in the order painted; tests clear it between frames.
  std::vector<std::string> calls;
  int uploads = 0;
};

// Makes the demo's skeleton-animated lighthouse lamp from nothing: the skeleton JSON (the flame
// that lights the lamp room's glass, a halo around it and a light beam that turns), the pictures the
// player loads for its attachments (one PNG per attachment path) and a texture atlas with its page
// that packs the same pictures for the skeleton tools. Deterministic output.
// Usage: demo_make_lamp OUTPUT_FOLDER
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graphicslib/PictureIO.h"

namespace {

struct TRgba {
  uint8_t r, g, b, a;
};
using TPaint = std::function<TRgba(int x, int y)>;

// The demo's palette: the lamp yellow of the lamp room's glass and the pale flame of the wick.
constexpr TRgba kLampYellow{255, 214, 96, 255};
constexpr TRgba kFlame{255, 248, 220, 255};

// The halo around the lamp room, the flame inside its glass (x 1005 to 1055, y 150 to 190 on the
// Harbour: 50 x 40) and the beam.
constexpr int kHaloWidth = 144, kHaloHeight = 112;
constexpr int kFlameWidth = 40, kFlameHeight = 32;
constexpr int kBeamWidth = 160, kBeamHeight = 24;

// How far (x, y) lies from the middle of a picture of w x h pixels, 0 in the middle and 1 on the
// ellipse that touches its edges.
float Distance(int x, int y, int w, int h) {
  const float dx = (static_cast<float>(x) + 0.5f) / (static_cast<float>(w) / 2.0f) - 1.0f;
  const float dy = (static_cast<float>(y) + 0.5f) / (static_cast<float>(h) / 2.0f) - 1.0f;
  return std::sqrt(dx * dx + dy * dy);
}

uint8_t Channel(uint8_t from, uint8_t to, float t) {
  return static_cast<uint8_t>(std::lround(static_cast<float>(from) + (static_cast<float>(to) - from) * t));
}

// The light of the burning lamp seen from afar: a soft lamp-yellow glow around the lamp room,
// strongest in its middle and gone at the ellipse's edge.
TRgba PaintHalo(int x, int y) {
  const float d = std::min(Distance(x, y, kHaloWidth, kHaloHeight), 1.0f);
  return {kLampYellow.r, kLampYellow.g, kLampYellow.b,
          static_cast<uint8_t>(std::lround(170.0f * (1.0f - d) * (1.0f - d)))};
}

// The flame in the lamp room: a pale, almost white core that turns lamp yellow towards the glass
// and fades into it at the edge, so that the whole glass glows.
TRgba PaintFlame(int x, int y) {
  const float d = Distance(x, y, kFlameWidth, kFlameHeight);
  if (d >= 1.0f) return {kLampYellow.r, kLampYellow.g, kLampYellow.b, 0};
  const float warm = std::clamp((d - 0.3f) / 0.4f, 0.0f, 1.0f);  // 0 in the core, 1 from 0.7 out
  const float fade = std::clamp((1.0f - d) / 0.3f, 0.0f, 1.0f);  // 1 inside 0.7, 0 at the edge
  return {Channel(kFlame.r, kLampYellow.r, warm), Channel(kFlame.g, kLampYellow.g, warm),
          Channel(kFlame.b, kLampYellow.b, warm), static_cast<uint8_t>(std::lround(255.0f * fade))};
}

// The light beam: yellow, fading out towards its far end and towards its edges.
TRgba PaintBeam(int x, int y) {
  const float along = 1.0f - static_cast<float>(x) / kBeamWidth;
  const float centre = static_cast<float>(kBeamHeight - 1) / 2.0f;
  const float across = 1.0f - std::fabs(static_cast<float>(y) - centre) / (centre + 1.0f);
  return {kLampYellow.r, kLampYellow.g, kLampYellow.b, static_cast<uint8_t>(200.0f * along * across)};
}

bool WritePng(const std::filesystem::path& file, int width, int height, const TPaint& paint) {
  TPictureIO picture;
  picture.SetSize(width, height);
  if (!picture.InitMemory(true)) return false;
  for (int y = 0; y < height; ++y) {
    uint8_t* p = picture.GetRow(y);
    for (int x = 0; x < width; ++x) {
      const TRgba c = paint(x, y);
      p = picture.WritePixel(p, c.r, c.g, c.b, c.a);
    }
  }
  picture.SetHasAlpha(true);
  return picture.WriteFile(file, false);
}

bool WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Bones: the root on the lamp room's floor, the lamp in the middle of the lamp room's glass, the
// beam from the lamp. Drawn back to front: the halo, the beam (its picture starts at its bone, so
// it reaches out from the lamp) and the flame in the glass. Animation 0 "shine" turns the beam once
// in 4 s as the harbour sees a lighthouse's beam turn, from the side: it points to the right, comes
// round towards the onlooker (shorter and shorter), points to the left and goes round behind the
// lamp back to the right, its length on screen the cosine of the turn (the bone's x scale, from 1 to
// -1 and back), so that it sweeps over the sky and the sea and never down across the tower or the
// quay; animation 1 "flicker" lets it dim and come back.
const char* const kSkeleton = R"({
"skeleton": { "width": 200, "height": 200 },
"bones": [
  { "name": "root" },
  { "name": "lamp", "parent": "root", "y": 20 },
  { "name": "beam", "parent": "lamp" }
],
"slots": [
  { "name": "halo", "bone": "lamp", "attachment": "lamp-halo" },
  { "name": "beam", "bone": "beam", "attachment": "lamp-beam" },
  { "name": "flame", "bone": "lamp", "attachment": "lamp-flame" }
],
"skins": {
  "default": {
    "halo": { "lamp-halo": { "width": 144, "height": 112 } },
    "beam": { "lamp-beam": { "x": 80, "width": 160, "height": 24 } },
    "flame": { "lamp-flame": { "width": 40, "height": 32 } }
  }
},
"animations": {
  "shine": {
    "bones": { "beam": { "scale": [
      { "time": 0, "x": 1, "y": 1 }, { "time": 0.5, "x": 0.7071, "y": 1 },
      { "time": 1, "x": 0, "y": 1 }, { "time": 1.5, "x": -0.7071, "y": 1 },
      { "time": 2, "x": -1, "y": 1 }, { "time": 2.5, "x": -0.7071, "y": 1 },
      { "time": 3, "x": 0, "y": 1 }, { "time": 3.5, "x": 0.7071, "y": 1 },
      { "time": 4, "x": 1, "y": 1 } ] } }
  },
  "flicker": {
    "slots": { "beam": { "color": [
      { "time": 0, "color": "ffffffff" }, { "time": 0.5, "color": "ffffff60" }, { "time": 1, "color": "ffffffff" } ] } }
  }
}
}
)";

// One page of 344 x 112 with the halo at (0, 0), the flame at (144, 0) and the beam at (184, 0).
const char* const kAtlas = R"(
lamp.png
size: 344,112
format: RGBA8888
filter: Linear,Linear
repeat: none
lamp-halo
  rotate: false
  xy: 0, 0
  size: 144, 112
  orig: 144, 112
  offset: 0, 0
  index: -1
lamp-flame
  rotate: false
  xy: 144, 0
  size: 40, 32
  orig: 40, 32
  offset: 0, 0
  index: -1
lamp-beam
  rotate: false
  xy: 184, 0
  size: 160, 24
  orig: 160, 24
  offset: 0, 0
  index: -1
)";

TRgba PaintPage(int x, int y) {
  constexpr TRgba kNone{0, 0, 0, 0};
  if (x < kHaloWidth) return PaintHalo(x, y);
  if (x < kHaloWidth + kFlameWidth) return y < kFlameHeight ? PaintFlame(x - kHaloWidth, y) : kNone;
  return y < kBeamHeight ? PaintBeam(x - kHaloWidth - kFlameWidth, y) : kNone;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_make_lamp OUTPUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const bool ok = WriteText(folder / "lamp.json", kSkeleton) && WriteText(folder / "lamp.atlas", kAtlas) &&
                  WritePng(folder / "lamp-halo.png", kHaloWidth, kHaloHeight, PaintHalo) &&
                  WritePng(folder / "lamp-flame.png", kFlameWidth, kFlameHeight, PaintFlame) &&
                  WritePng(folder / "lamp-beam.png", kBeamWidth, kBeamHeight, PaintBeam) &&
                  WritePng(folder / "lamp.png", kHaloWidth + kFlameWidth + kBeamWidth, kHaloHeight, PaintPage);
  if (!ok) {
    std::fprintf(stderr, "demo_make_lamp: could not write the lamp into %s\n", folder.string().c_str());
    return 1;
  }
  return 0;
}

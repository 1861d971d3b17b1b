// Makes the demo's skeleton-animated lighthouse lamp from nothing: the skeleton JSON (a lamp body
// and a light beam that turns), the pictures the player loads for its attachments (one PNG per
// attachment path) and a texture atlas with its page that packs the same pictures for the skeleton
// tools. Deterministic output. Usage: demo_make_lamp OUTPUT_FOLDER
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

// The demo's palette.
constexpr TRgba kHarbourGrey{112, 120, 128, 255};
constexpr TRgba kDuskBlue{40, 56, 96, 255};
constexpr TRgba kLampYellow{255, 214, 96, 255};

constexpr int kBodyWidth = 40, kBodyHeight = 60;
constexpr int kBeamWidth = 160, kBeamHeight = 24;

// The lamp house: a grey body with a blue roof band and the yellow lamp window.
TRgba PaintBody(int x, int y) {
  if (y < 8) return kDuskBlue;
  if (y >= 14 && y < 34 && x >= 8 && x < 32) return kLampYellow;
  return kHarbourGrey;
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

// Bones: the root on the ground, the lamp house above it, the beam from the lamp window. The
// beam's picture starts at its bone, so it turns around the lamp. Animation 0 "shine" turns the
// beam once in 4 s; animation 1 "flicker" lets it dim and come back.
const char* const kSkeleton = R"({
"skeleton": { "width": 200, "height": 200 },
"bones": [
  { "name": "root" },
  { "name": "lamp", "parent": "root", "y": 30 },
  { "name": "beam", "parent": "lamp", "y": 6 }
],
"slots": [
  { "name": "beam", "bone": "beam", "attachment": "lamp-beam" },
  { "name": "body", "bone": "lamp", "attachment": "lamp-body" }
],
"skins": {
  "default": {
    "body": { "lamp-body": { "width": 40, "height": 60 } },
    "beam": { "lamp-beam": { "x": 80, "width": 160, "height": 24 } }
  }
},
"animations": {
  "shine": {
    "bones": { "beam": { "rotate": [
      { "time": 0, "angle": 0 }, { "time": 1, "angle": 90 }, { "time": 2, "angle": 180 },
      { "time": 3, "angle": 270 }, { "time": 4, "angle": 360 } ] } }
  },
  "flicker": {
    "slots": { "beam": { "color": [
      { "time": 0, "color": "ffffffff" }, { "time": 0.5, "color": "ffffff60" }, { "time": 1, "color": "ffffffff" } ] } }
  }
}
}
)";

// One page of 200 x 64 with the body at (0, 0) and the beam at (40, 0).
const char* const kAtlas = R"(
lamp.png
size: 200,64
format: RGBA8888
filter: Linear,Linear
repeat: none
lamp-body
  rotate: false
  xy: 0, 0
  size: 40, 60
  orig: 40, 60
  offset: 0, 0
  index: -1
lamp-beam
  rotate: false
  xy: 40, 0
  size: 160, 24
  orig: 160, 24
  offset: 0, 0
  index: -1
)";

TRgba PaintPage(int x, int y) {
  if (x < kBodyWidth) return y < kBodyHeight ? PaintBody(x, y) : TRgba{0, 0, 0, 0};
  return y < kBeamHeight ? PaintBeam(x - kBodyWidth, y) : TRgba{0, 0, 0, 0};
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
                  WritePng(folder / "lamp-body.png", kBodyWidth, kBodyHeight, PaintBody) &&
                  WritePng(folder / "lamp-beam.png", kBeamWidth, kBeamHeight, PaintBeam) &&
                  WritePng(folder / "lamp.png", 200, 64, PaintPage);
  if (!ok) {
    std::fprintf(stderr, "demo_make_lamp: could not write the lamp into %s\n", folder.string().c_str());
    return 1;
  }
  return 0;
}

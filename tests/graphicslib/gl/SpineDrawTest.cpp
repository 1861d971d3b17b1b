// Skeletons drawn by the OpenGL renderer on a real window (Xvfb, Mesa): a region at the skeleton's
// position and root scale, trimmed pictures placed by their offsets and upright, meshes up to the
// vertex buffer's size, missing pictures skipped, and the renderer's own drawing intact afterwards.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "ext/platforms/shared/spine/Attachment.h"
#include "ext/platforms/shared/spine/Bone.h"

#include "ext/platforms/shared/spine/Skeleton.h"
#include "ext/platforms/shared/spine/Slot.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/spine/SpineSkeleton.h"
#include "tests/graphicslib/PictureTestUtil.h"
#include "tests/support/GLWindowFixture.h"
#include "tests/support/TestUtil.h"

namespace {

struct TRgb {
  int r, g, b;
  bool operator==(const TRgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const TRgb& p) {
  return os << "(" << p.r << "," << p.g << "," << p.b << ")";
}

const TRgb kBlue{0, 0, 255};
const TRgb kBlack{0, 0, 0};

// Red at full or partial cover over the black background (the edges of a scaled picture are
// filtered with the transparent texel beside it).
bool IsRed(const TRgb& p) { return p.r >= 64 && p.g < 32 && p.b < 32; }

// A skeleton of one bone whose slot shows the attachment (a JSON object text) under the name "pic",
// with one animation that keeps the root where it is.
std::string OneBoneSkeleton(const std::string& attachment) {
  return "{\"bones\":[{\"name\":\"root\"}],"
         "\"slots\":[{\"name\":\"s\",\"bone\":\"root\",\"attachment\":\"pic\"}],"
         "\"skins\":{\"default\":{\"s\":{\"pic\":" +
         attachment +
         "}}},"
         "\"animations\":{\"idle\":{\"bones\":{\"root\":{\"translate\":[{\"time\":0,\"x\":0,\"y\":0},"
         "{\"time\":1,\"x\":0,\"y\":0}]}}}}}";
}

// A square mesh of 32 x 32 around the bone with the picture stretched over it, padded with
// vertices at the centre until it holds the given number of floats.
std::string SquareMesh(int floats) {
  std::string vertices = "-16,-16,16,-16,16,16,-16,16", uvs = "0,1,1,1,1,0,0,0";
  for (int i = 8; i < floats; i += 2) {
    vertices += ",0,0";
    uvs += ",0.5,0.5";
  }
  return "{\"type\":\"mesh\",\"path\":\"red\",\"vertices\":[" + vertices + "],\"uvs\":[" + uvs +
         "],\"triangles\":[0,1,2,0,2,3],\"hull\":4,\"width\":32,\"height\":32}";
}

// The same square weighted wholly to the root (1 influence per vertex), padded to the given
// number of texture coordinates.
std::string SquareSkinnedMesh(int uvCount) {
  std::string vertices = "1,0,-16,-16,1,1,0,16,-16,1,1,0,16,16,1,1,0,-16,16,1", uvs = "0,1,1,1,1,0,0,0";
  for (int i = 8; i < uvCount; i += 2) {
    vertices += ",1,0,0,0,1";
    uvs += ",0.5,0.5";
  }
  return "{\"type\":\"skinnedmesh\",\"path\":\"red\",\"vertices\":[" + vertices + "],\"uvs\":[" + uvs +
         "],\"triangles\":[0,1,2,0,2,3],\"hull\":4,\"width\":32,\"height\":32}";
}

class SpineDrawTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 200;

  void SetUp() override {
    m_gl.Open("skeleton test", kSize);
    m_renderer = m_gl.renderer.get();
  }

  void TearDown() override {
    // Pictures go while their renderer still exists.
    for (SpineSkeleton* skeleton : m_acquired) ReleaseSpineSkeleton(GetSpineSkeletonCache(), skeleton);
    EXPECT_TRUE(GetSpineSkeletonCache().empty());
    m_gl.Close();
  }

  // A picture of 4-byte pixels (RGBA rows, top first) written as PNG beside the skeletons.
  void WritePicture(const std::string& name, int width, int height, const std::vector<uint8_t>& rgba) {
    TPictureIO picture;
    FillPicture(picture, width, height, rgba, true);
    picture.SetHasAlpha(true);
    ASSERT_TRUE(picture.WriteFile(m_dir.File(name), false));
  }
  void WriteRedSquare() {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 32 * 32; ++i) rgba.insert(rgba.end(), {255, 0, 0, 255});
    WritePicture("red.png", 32, 32, rgba);
  }

  SpineSkeleton* Load(const std::string& name, const std::string& text) {
    std::ofstream(m_dir.File(name), std::ios::binary) << text;
    SpineSkeleton* skeleton =
        AcquireSpineSkeleton(GetSpineSkeletonCache(), std::filesystem::path(m_dir.File(name)).wstring());
    if (skeleton) m_acquired.push_back(skeleton);
    return skeleton;
  }

  // One frame as the game's animation drawing makes it: pose at the slot time, place at the
  // position, scale the root by the size in percent, draw, and scale back.
  std::vector<uint8_t> DrawFrame(SpineSkeleton* skeleton, int slot, float seconds, float x, float y, int size,
                                 const std::function<void()>& alsoDraw = {}) {
    m_renderer->BeginScene(true, 0);
    skeleton->SetAnimationTime(slot, seconds);
    if (spine::Skeleton* current = skeleton->currentSkeleton) {
      current->x = x;
      current->y = y;
      current->root->scaleX *= static_cast<float>(size) / 100.0f;
      current->root->scaleY *= static_cast<float>(size) / 100.0f;
      skeleton->Draw(slot);
      current->root->scaleX /= static_cast<float>(size) / 100.0f;
      current->root->scaleY /= static_cast<float>(size) / 100.0f;
    }
    // The renderer's own drawing still works after the skeleton's.
    m_renderer->FillRect(TRect{0, 0, 10, 10}, 0xFF0000, 1.0f);
    if (alsoDraw) alsoDraw();
    m_renderer->EndScene(false, true);
    std::vector<uint8_t> px(static_cast<size_t>(kSize) * kSize * 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    m_renderer->Present();
    EXPECT_FALSE(m_renderer->CheckLastError());
    return px;
  }
  static TRgb At(const std::vector<uint8_t>& px, int x, int y) {
    const size_t i = (static_cast<size_t>(kSize - 1 - y) * kSize + x) * 3;
    return {px[i], px[i + 1], px[i + 2]};
  }
  // The red run along the row y = cy: its first and last column.
  static std::pair<int, int> RedSpanX(const std::vector<uint8_t>& px, int cy) {
    int first = -1, last = -1;
    for (int x = 0; x < kSize; ++x)
      if (IsRed(At(px, x, cy))) {
        if (first < 0) first = x;
        last = x;
      }
    return {first, last};
  }
  // The red run along the column x = cx.
  static std::pair<int, int> RedSpanY(const std::vector<uint8_t>& px, int cx) {
    int first = -1, last = -1;
    for (int y = 0; y < kSize; ++y)
      if (IsRed(At(px, cx, y))) {
        if (first < 0) first = y;
        last = y;
      }
    return {first, last};
  }

  TTempDir m_dir;
  TTestGLWindow m_gl;
  TGraphicsOGL* m_renderer = nullptr;
  std::vector<SpineSkeleton*> m_acquired;
};

TEST_F(SpineDrawTest, RegionIsDrawnCentredOnThePositionAndScaledByTheSize) {
  WriteRedSquare();
  SpineSkeleton* skeleton = Load("one.json", OneBoneSkeleton("{\"path\":\"red\",\"width\":32,\"height\":32}"));
  ASSERT_NE(skeleton, nullptr);
  const int slot = skeleton->SetAnimation(0, true);
  ASSERT_EQ(slot, 0);

  auto px = DrawFrame(skeleton, slot, 0.1f, 100.0f, 100.0f, 100);
  EXPECT_EQ(RedSpanX(px, 100), std::make_pair(84, 115));
  EXPECT_EQ(RedSpanY(px, 100), std::make_pair(84, 115));
  EXPECT_EQ(At(px, 5, 5), kBlue);
  EXPECT_EQ(skeleton->currentSkeleton->root->scaleX, 1.0f);
  EXPECT_EQ(skeleton->currentSkeleton->root->scaleY, 1.0f);

  px = DrawFrame(skeleton, slot, 0.2f, 100.0f, 100.0f, 200);
  EXPECT_EQ(RedSpanX(px, 100), std::make_pair(68, 131));
  EXPECT_EQ(RedSpanY(px, 100), std::make_pair(68, 131));
  EXPECT_EQ(skeleton->currentSkeleton->root->scaleX, 1.0f);
  EXPECT_EQ(skeleton->currentSkeleton->root->scaleY, 1.0f);

  // Back at 100 % somewhere else: the restored scale draws 32 x 32 again.
  px = DrawFrame(skeleton, slot, 0.3f, 50.0f, 150.0f, 100);
  EXPECT_EQ(RedSpanX(px, 150), std::make_pair(34, 65));
  EXPECT_EQ(RedSpanY(px, 50), std::make_pair(134, 165));
  EXPECT_EQ(At(px, 100, 100), kBlack);
}

TEST_F(SpineDrawTest, TrimmedPictureKeepsItsPlaceAndStaysUpright) {
  // 48 x 48 with an 8-pixel transparent border; inside, the top half red and the bottom half blue.
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const bool inside = x >= 8 && x < 40 && y >= 8 && y < 40;
      if (!inside)
        rgba.insert(rgba.end(), {0, 0, 0, 0});
      else if (y < 24)
        rgba.insert(rgba.end(), {255, 0, 0, 255});
      else
        rgba.insert(rgba.end(), {0, 0, 255, 255});
    }
  WritePicture("framed.png", 48, 48, rgba);
  SpineSkeleton* skeleton = Load("framed.json", OneBoneSkeleton("{\"path\":\"framed\",\"width\":48,\"height\":48}"));
  ASSERT_NE(skeleton, nullptr);
  const int slot = skeleton->SetAnimation(0, true);
  auto px = DrawFrame(skeleton, slot, 0.0f, 100.0f, 100.0f, 100);
  EXPECT_EQ(RedSpanX(px, 90), std::make_pair(84, 115));
  EXPECT_EQ(RedSpanY(px, 100), std::make_pair(84, 99));
  EXPECT_EQ(At(px, 100, 110), kBlue);
  EXPECT_EQ(At(px, 100, 115), kBlue);
  EXPECT_EQ(At(px, 100, 117), kBlack);
  EXPECT_EQ(At(px, 82, 100), kBlack);
}

TEST_F(SpineDrawTest, MeshesUpToTheVertexBufferAreDrawn) {
  WriteRedSquare();
  struct Case {
    bool skinned;
    int floats;
    bool drawn;
  } cases[] = {{false, 8, true},  {false, 1000, true}, {false, 1002, false},
               {true, 8, true},   {true, 1000, true},  {true, 1002, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.skinned ? "skinned " : "") << c.floats);
    const std::string name = (c.skinned ? "skinned" : "mesh") + std::to_string(c.floats) + ".json";
    SpineSkeleton* skeleton =
        Load(name, OneBoneSkeleton(c.skinned ? SquareSkinnedMesh(c.floats) : SquareMesh(c.floats)));
    ASSERT_NE(skeleton, nullptr);
    const int slot = skeleton->SetAnimation(0, true);
    ASSERT_GE(slot, 0);
    auto px = DrawFrame(skeleton, slot, 0.0f, 100.0f, 100.0f, 100);
    if (c.drawn) {
      EXPECT_EQ(RedSpanX(px, 100), std::make_pair(84, 115));
      EXPECT_EQ(RedSpanY(px, 100), std::make_pair(84, 115));
    } else {
      EXPECT_EQ(RedSpanX(px, 100), std::make_pair(-1, -1));
    }
    EXPECT_EQ(At(px, 5, 5), kBlue);
  }
}

TEST_F(SpineDrawTest, SkeletonAndSlotColoursTintThePicture) {
  WriteRedSquare();
  // The attachment's own colour (black, transparent) is not used.
  const std::string text =
      "{\"bones\":[{\"name\":\"root\"}],"
      "\"slots\":[{\"name\":\"s\",\"bone\":\"root\",\"attachment\":\"pic\",\"color\":\"ffffff80\"}],"
      "\"skins\":{\"default\":{\"s\":{\"pic\":{\"path\":\"red\",\"width\":32,\"height\":32,"
      "\"color\":\"00000000\"}}}},"
      "\"animations\":{\"idle\":{}}}";
  SpineSkeleton* skeleton = Load("tinted.json", text);
  ASSERT_NE(skeleton, nullptr);
  const int slot = skeleton->SetAnimation(0, true);
  ASSERT_EQ(slot, 0);
  spine::Skeleton* current = skeleton->currentSkeleton;

  // The slot's alpha: as the renderer's own red rectangle at that alpha.
  auto px = DrawFrame(skeleton, slot, 0.0f, 100.0f, 100.0f, 100,
                      [&] { m_renderer->FillRect(TRect{150, 150, 10, 10}, 0x0000FF, 128.0f / 255.0f); });
  const TRgb half = At(px, 155, 155);
  ASSERT_GT(half.r, 0);
  ASSERT_LT(half.r, 255);
  EXPECT_NEAR(At(px, 100, 100).r, half.r, 2) << At(px, 100, 100) << " against " << half;

  // The skeleton's red times the slot's: half the red, opaque.
  current->slots[0]->a = 1.0f;
  current->r = 0.5f;
  px = DrawFrame(skeleton, slot, 0.1f, 100.0f, 100.0f, 100);
  EXPECT_NEAR(At(px, 100, 100).r, 128, 2) << At(px, 100, 100);
  EXPECT_EQ(At(px, 100, 100).g, 0);
}

TEST_F(SpineDrawTest, MissingPictureIsSkippedAndTheRestDrawn) {
  WriteRedSquare();
  const std::string text =
      "{\"bones\":[{\"name\":\"root\"},{\"name\":\"right\",\"parent\":\"root\",\"x\":50}],"
      "\"slots\":[{\"name\":\"gone\",\"bone\":\"root\",\"attachment\":\"pic\"},"
      "{\"name\":\"here\",\"bone\":\"right\",\"attachment\":\"pic\"},"
      "{\"name\":\"box\",\"bone\":\"root\",\"attachment\":\"box\"}],"
      "\"skins\":{\"default\":{"
      "\"gone\":{\"pic\":{\"path\":\"absent\",\"width\":32,\"height\":32}},"
      "\"here\":{\"pic\":{\"path\":\"red\",\"width\":32,\"height\":32}},"
      "\"box\":{\"box\":{\"type\":\"boundingbox\",\"vertices\":[0,0,10,0,10,10]}}}},"
      "\"animations\":{\"idle\":{}}}";
  SpineSkeleton* skeleton = Load("partial.json", text);
  ASSERT_NE(skeleton, nullptr);
  const int slot = skeleton->SetAnimation(0, true);
  ASSERT_EQ(slot, 0);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    auto px = DrawFrame(skeleton, slot, 0.1f * static_cast<float>(frame), 60.0f, 100.0f, 100);
    EXPECT_EQ(RedSpanX(px, 100), std::make_pair(94, 125));
    EXPECT_EQ(At(px, 60, 100), kBlack);
    const auto* gone = static_cast<const spine::RegionAttachment*>(skeleton->currentSkeleton->slots[0]->attachment);
    EXPECT_EQ(static_cast<const TPictureIO*>(gone->rendererObject)->GetTextureSprite(), nullptr);
  }
}

}  // namespace

#ifdef KES_DEMO_LAMP_DIR
namespace {

// The demo's lighthouse lamp as the build made it: the flame burns 20 pixels above the position
// with its pale core, the halo glows around it, and the beam turns around the lamp with "shine".
TEST_F(SpineDrawTest, DemoLampBurnsAboveItsPositionAndTurnsItsBeam) {
  const std::wstring path = std::filesystem::path(KES_DEMO_LAMP_DIR "/lamp.json").wstring();
  SpineSkeleton* lamp = AcquireSpineSkeleton(GetSpineSkeletonCache(), path);
  ASSERT_NE(lamp, nullptr);
  m_acquired.push_back(lamp);
  ASSERT_EQ(lamp->ListAnimations(), (std::vector<std::pair<int, std::string>>{{0, "shine"}, {1, "flicker"}}));
  const int slot = lamp->SetAnimation(0, true);
  ASSERT_EQ(slot, 0);
  EXPECT_FLOAT_EQ(lamp->GetAnimationDuration(slot), 4.0f);

  // The beam's and the halo's part-clear lamp yellow over the clear target: a dim warm light on
  // the black background.
  const auto lightAt = [](const TRgb& p) { return p.r >= 10 && p.g < p.r && p.b < p.g; };
  // The flame 40 x 32 around (100, 130), the halo 144 x 112 from (28, 74) to (172, 186), the beam
  // 160 long from the flame's middle; outside the halo only the beam lights the background.
  auto px = DrawFrame(lamp, slot, 0.0f, 100.0f, 150.0f, 100);
  EXPECT_EQ(At(px, 100, 130), (TRgb{255, 248, 220}));
  EXPECT_TRUE(lightAt(At(px, 100, 108))) << At(px, 100, 108);
  EXPECT_EQ(At(px, 100, 190), kBlack);
  // The beam leaves the lamp to the right at first ...
  EXPECT_TRUE(lightAt(At(px, 185, 130))) << At(px, 185, 130);
  EXPECT_EQ(At(px, 15, 130), kBlack);
  // ... and points the other way after half its turn.
  px = DrawFrame(lamp, slot, 2.0f, 100.0f, 150.0f, 100);
  EXPECT_TRUE(lightAt(At(px, 15, 130))) << At(px, 15, 130);
  EXPECT_EQ(At(px, 185, 130), kBlack);
  EXPECT_EQ(At(px, 100, 130), (TRgb{255, 248, 220}));
}

}  // namespace
#endif

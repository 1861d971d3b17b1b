// The skin manager and its faces: the skin file's colours, faces, controls, parts and script theme;
// the log lines of a bad skin; loading again (replacing) and failed loads (keeping); the drawing of
// flat and sprite faces (nine cells) into the recording renderer; the texture uses that faces hold.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "baselib/Log.h"
#include "guilib/GuiFont.h"
#include "guilib/SkinManager.h"
#include "tests/guilib/GuiPaintSupport.h"
#include "tests/guilib/GuiTestSupport.h"
#include "tests/support/TestUtil.h"

namespace {

// Writes a fixture of tests/data/guilib into the folder with "@DATA@" replaced by that data folder.
std::string WriteFixture(const TTempDir& dir, const std::string& name) {
  std::ifstream in(TestDataPath("guilib/" + name));
  std::stringstream text;
  text << in.rdbuf();
  std::string xml = text.str();
  const std::string data = TestDataPath("guilib");
  // The 6 is the marker's length. Each search starts again from the beginning, after the previous
  // replacement.
  for (size_t at = xml.find("@DATA@"); at != std::string::npos; at = xml.find("@DATA@")) xml.replace(at, 6, data);
  const std::string path = dir.File(name);
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before its path is returned.
  std::ofstream(path) << xml;
  return path;
}

class SkinManagerTest : public ::testing::Test {
 protected:
  // The skin's text style loads its font through the global GUI font. Installing the fake lets the
  // tests read the loads, and TearDown clears it so no pointer to this fixture's font stays
  // behind.
  void SetUp() override { SetGuiFont(&font); }
  void TearDown() override { SetGuiFont(nullptr); }

  // Returns the first loaded face with the given name, or null when there is none.
  SkinFace* Face(const std::string& name) {
    for (const auto& face : skin.GetFaces())
      if (face->name == name) return face.get();
    return nullptr;
  }

  // Members are built top to bottom, so the renderer exists before the fake font that draws into
  // it. The skin is declared last, so it is destroyed first.
  ScopedRecordingRenderer gpu;
  FakeFont font{&gpu.renderer};
  PaintRecorder paint;
  TTempDir dir;
  SkinManager skin;
};

}  // namespace

TEST_F(SkinManagerTest, ReadsColoursInEveryForm) {
  ASSERT_TRUE(skin.LoadSkin(WriteFixture(dir, "skin.xml")));
  // Colours are stored with red in the lowest byte, so "#FF0000" becomes 0x0000FF.
  EXPECT_EQ(skin.GetColor("red"), 0x0000FF) << "red sits in the low byte; the skin with id 01 is not read";
  EXPECT_EQ(skin.GetColor("short"), 0xCCBBAA);
  EXPECT_EQ(skin.GetColor("broken"), 0) << "six characters make a colour name";
  EXPECT_EQ(skin.GetColor("copy"), 0x0000FF) << "a name copies an earlier colour";
  EXPECT_EQ(skin.GetColor("early"), 0) << "a colour defined further down is not known yet";
  EXPECT_EQ(skin.GetColor("spaced"), 0) << "a blank before # makes a name";
  EXPECT_EQ(skin.GetColor("extra"), 0x00FF00) << "the part the skin names is read";
  EXPECT_EQ(skin.GetColor("nothing"), 0);
  EXPECT_EQ(skin.GetScriptThemeColor("keyword"), 0x0000FF) << "only the IDLE theme is read";
  EXPECT_EQ(skin.GetScriptThemeColor("comment"), 0x0000FF);
  EXPECT_EQ(skin.GetScriptThemeColor("string"), 0);

  struct Case {
    const char* text;
    int expected;
  } cases[] = {  // "#12345g" reads "5g3412" up to the g
      {"#FF0000", 0x0000FF}, {"#abc", 0xCCBBAA}, {"#000", 0}, {"#12345g", 5}, {"red", 0x0000FF},
               {"", 7},           {"#ff000", 7},        {"\n#ff0000", 7}};
  for (const Case& c : cases) EXPECT_EQ(skin.ParseColor(c.text, 7), c.expected) << "\"" << c.text << "\"";
}

TEST_F(SkinManagerTest, LogsTheFaultsOfTheSkinFile) {
  TLogCapture log(kLogInfo);
  ASSERT_TRUE(skin.LoadSkin(WriteFixture(dir, "skin.xml")));
  EXPECT_TRUE(log.Contains(kLogError, "skinxml: control radiobutton not recognized")) << log.Dump();
  // Counts the exact message, not a prefix, so other malformed-node messages do not add to the
  // two.
  EXPECT_EQ(2u, [&] {
    size_t n = 0;
    for (const TLogRecord& r : log.Records()) n += r.message == "skinxml: malformed face node" ? 1 : 0;
    return n;
  }()) << "a face without attributes and one whose name comes last";
  EXPECT_TRUE(log.Contains(kLogMessage, "outline face type unrecognized")) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogMessage, "name2 unrecognized")) << log.Dump();
  // Every record beginning with "skinxml: malformed" is checked to come from LoadFace.
  for (const TLogRecord& r : log.Records()) {
    if (r.message.find("skinxml: malformed") == 0) {
      EXPECT_EQ(r.function, "SkinManager::LoadFace");
    }
  }
  std::vector<std::string> names;
  for (const auto& face : skin.GetFaces()) names.push_back(face->name);
  // Faces keep their file order, and the ones rejected above are simply absent.
  EXPECT_EQ(names, (std::vector<std::string>{"panel", "grad", "single", "hover", "box", "check", "flat", "later-face"}));
}

TEST_F(SkinManagerTest, PaintsControlsByStateAndVariant) {
  ASSERT_TRUE(skin.LoadSkin(WriteFixture(dir, "skin.xml")));
  // The rectangle is truncated in both position and size: 1.9 becomes 1, 2.5 becomes 2, 10.7
  // becomes 10 and 8.2 becomes 8.
  skin.DrawControl(Rect(1.9f, 2.5f, 10.7f, 8.2f), 12, 1, 0);
  EXPECT_EQ(paint.calls, (std::vector<std::string>{"fill 1,2 10x8 c=0x302010 a=1", "rect 1,2 10x8 c=0xffffff a=1"}))
      << "solid fill, then the outline over it";
  paint.calls.clear();
  skin.DrawControl(Rect(0, 0, 10, 10), 12, 2, 4);
  skin.DrawControlAt(Vec2(0, 0), 12, 2, 4);
  EXPECT_TRUE(paint.calls.empty()) << "hover-checked is not mapped: nothing, although hover is";
  skin.DrawControl(Rect(0, 0, 10, 10), 12, 2, 0);
  EXPECT_EQ(paint.calls, (std::vector<std::string>{"gradient 0,0 10x10 0x000000-0xffffff a=1,1"}));
  paint.calls.clear();
  // State 3 draws its gradient, then lines on the first row and the last row, which is 10 - 1 = 9.
  skin.DrawControl(Rect(0, 0, 10, 10), 12, 3, 0);
  EXPECT_EQ(paint.calls, (std::vector<std::string>{"gradient 0,0 10x10 0x996633-0x996633 a=1,1",
                                                   "line 0,0-10,0 c=0x0000ff", "line 0,9-10,9 c=0x0000ff"}))
      << "a one-colour gradient fills with that colour";
  paint.calls.clear();
  skin.DrawControl(Rect(0, 0, 10, 10), 8, 1, 0);
  skin.DrawControl(Rect(0, 0, 10, 10), 12, 7, 4);
  EXPECT_TRUE(paint.calls.empty()) << "a state naming a missing or later face is dropped; 7 stays 7";
  skin.DrawControl(Rect(0, 0, 10, 10), 2, 8, 0);
  EXPECT_EQ(paint.calls.size(), 2u) << "control \"hover\" is 2 and state \"button\" is 8";

  // GetControlColor gives a flat face's colour or a gradient's first colour. It gives -1 for a
  // sprite face or an unknown control.
  EXPECT_EQ(skin.GetControlColor(12, 1), 0x302010);
  EXPECT_EQ(skin.GetControlColor(12, 2), 0x000000) << "the first gradient colour";
  EXPECT_EQ(skin.GetControlColor(12, 4), -1) << "a sprite face has no colour";
  EXPECT_EQ(skin.GetControlColor(5, 1), -1);
  // Control 12's text offset comes from the skin, including a width of -1. An unknown control such
  // as 3 gets zeros, and the element offset is kept apart from it.
  const Rect& offset = skin.GetTextOffset(12);
  EXPECT_EQ(offset.x, 20.0f);
  EXPECT_EQ(offset.y, 5.0f);
  EXPECT_EQ(offset.w, -1.0f);
  EXPECT_EQ(skin.GetTextOffset(3).x, 0.0f);
  EXPECT_EQ(skin.GetElementTextOffset(12).w, 0.0f);
}

TEST_F(SkinManagerTest, TextStyleLoadsTheToolkitFont) {
  ASSERT_TRUE(skin.LoadSkin(WriteFixture(dir, "skin.xml")));
  ASSERT_EQ(font.loads.size(), 1u);
  // FakeFont records each load as "file size colour", with the colour written in decimal.
  EXPECT_EQ(font.loads[0], "arial.ttf 14 255") << "a file name is used as it stands";
  EXPECT_TRUE(font.lcdMode);

  const std::string path = dir.File("style.xml");
  // A minimal skin with one unnamed colour and a text style that names only a font file.
  std::ofstream(path) << "<plist><skin id=\"1\"><color>#00ff00</color><textstyle fontface=\"a.ttf\"/></skin></plist>";
  ASSERT_TRUE(skin.LoadSkin(path));
  EXPECT_EQ(font.loads.back(), "a.ttf -1 65280") << "no size gives -1; the colour of the empty name stands in";
}

TEST_F(SkinManagerTest, SpriteFacesDrawNineCells) {
  ASSERT_TRUE(skin.LoadSkin(WriteFixture(dir, "skin.xml")));
  // The box face is a sprite: its source is 32×32 and its margins are 4 pixels on each side.
  auto* box = dynamic_cast<SkinFaceSprite*>(Face("box"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->innerRect.w, 24.0f) << "margins become a size at load";
  EXPECT_EQ(box->innerRect.h, 24.0f);
  skin.DrawControl(Rect(10, 20, 100, 50), 12, 1, 4);
  const std::string t = " tint=0xffffff";
  // For a 100×50 target the corners stay 4×4, the centre is 100 - 8 = 92 wide and 50 - 8 = 42
  // high, the right column starts at 10 + 4 + 92 = 106 and the bottom row at 20 + 4 + 42 = 66.
  // Every cell is tinted white.
  EXPECT_EQ(paint.calls,
            (std::vector<std::string>{
                "sprite src 0,0 4x4 dst 10,20 4x4" + t, "sprite src 4,0 24x4 dst 14,20 92x4" + t,
                "sprite src 28,0 4x4 dst 106,20 4x4" + t, "sprite src 0,4 4x24 dst 10,24 4x42" + t,
                "sprite src 4,4 24x24 dst 14,24 92x42" + t, "sprite src 28,4 4x24 dst 106,24 4x42" + t,
                "sprite src 0,28 4x4 dst 10,66 4x4" + t, "sprite src 4,28 24x4 dst 14,66 92x4" + t,
                "sprite src 28,28 4x4 dst 106,66 4x4" + t}));
  paint.calls.clear();
  box->Draw(Rect(0, 0, 6, 6));
  ASSERT_EQ(paint.calls.size(), 9u);
  EXPECT_EQ(paint.calls[0], "sprite src 0,0 4x4 dst 0,0 4x4" + t);
  // The centre width 6 - 8 = -2 is clamped to 0. The right column then starts at 0 + 4 + 0 = 4 and
  // is 6 - 4 = 2 wide.
  EXPECT_EQ(paint.calls[1], "sprite src 4,0 24x4 dst 4,0 0x4" + t) << "the centre is clamped to 0";
  EXPECT_EQ(paint.calls[2], "sprite src 28,0 4x4 dst 4,0 2x4" + t) << "the right column takes what is left";
  EXPECT_EQ(paint.calls[8], "sprite src 28,28 4x4 dst 4,4 2x2" + t);
  EXPECT_EQ(box->innerRect.w, 24.0f) << "drawing converts nothing again";

  paint.calls.clear();
  // DrawFaceAt draws the face at its natural 8×8 size with the fractional position kept. An
  // unknown name draws nothing.
  skin.DrawFaceAt(Vec2(5.5f, 7.25f), "check");
  skin.DrawFaceAt(Vec2(0, 0), "no such face");
  Face("grad")->DrawAt(Vec2(0, 0));
  EXPECT_EQ(paint.calls, (std::vector<std::string>{"sprite src 0,0 8x8 dst 5.5,7.25 8x8 tint=0x808080"}))
      << "not truncated; a flat face draws nothing at a point";
}

TEST(SkinFaceSprite, NegativeWidthConvertsBothAxesAndNothingIsBounded) {
  struct Case {
    Rect inner;
    Rect expected;
  } cases[] = {
      {Rect(4, 4, -4, -4), Rect(4, 4, 24, 24)},
      {Rect(4, 4, -1, -1), Rect(4, 4, 27, 27)},    // only x and y given: 1-pixel margins
      {Rect(4, 4, -4, 10), Rect(4, 4, 24, 38)},    // the height is converted whatever its sign
      {Rect(4, 4, 10, -4), Rect(4, 4, 10, -4)},    // a positive width converts neither
      {Rect(4, 4, -40, -4), Rect(4, 4, -12, 24)},  // a margin wider than the source: no inner rectangle
      {Rect(40, 0, 10, 10), Rect(40, 0, 10, 10)},  // past the source's edge: not moved back
      {Rect(0, 0, 0, 0), Rect(0, 0, 0, 0)},
  };
  // A negative width turns both sizes into source size - position + stored value. For example 32 -
  // 4 + (-4) = 24, 32 - 4 + (-1) = 27, and a height of 10 gives 32 - 4 + 10 = 38. A width of 0 or
  // more leaves both sizes as they are.
  for (const Case& c : cases) {
    SkinFaceSprite face;
    face.sourceRect = Rect(0, 0, 32, 32);
    face.innerRect = c.inner;
    face.NormalizeInnerRect();
    EXPECT_EQ(face.innerRect.x, c.expected.x);
    EXPECT_EQ(face.innerRect.y, c.expected.y);
    EXPECT_EQ(face.innerRect.w, c.expected.w) << c.inner.w;
    EXPECT_EQ(face.innerRect.h, c.expected.h) << c.inner.h;
  }
}

TEST_F(SkinManagerTest, InnerRectanglesReachingPastTheSourceDrawTheirCellsAsComputed) {
  ASSERT_TRUE(skin.LoadSkin(WriteFixture(dir, "skin.xml")));
  auto* box = dynamic_cast<SkinFaceSprite*>(Face("box"));
  ASSERT_NE(box, nullptr);
  // Margins 4 wide and a positive height of 40 that becomes 68: the middle row reads 68 rows from
  // row 4 of the 32-row picture into 136 rows, and only its 28 rows inside the picture are drawn,
  // into the 56 rows where they fall. The bottom row's source runs upwards (from row 72 to row 32):
  // nothing of it is drawn.
  box->innerRect = Rect(4, 4, -4, 40);
  box->NormalizeInnerRect();
  EXPECT_EQ(box->innerRect.h, 68.0f);
  paint.calls.clear();
  box->Draw(Rect(10, 10, 100, 100));
  const std::string t = " tint=0xffffff";
  EXPECT_EQ(paint.calls, (std::vector<std::string>{
                             "sprite src 0,0 4x4 dst 10,10 4x4" + t, "sprite src 4,0 24x4 dst 14,10 92x4" + t,
                             "sprite src 28,0 4x4 dst 106,10 4x4" + t, "sprite src 0,4 4x28 dst 10,14 4x56" + t,
                             "sprite src 4,4 24x28 dst 14,14 92x56" + t, "sprite src 28,4 4x28 dst 106,14 4x56" + t}));
  // A cell that starts left of the picture keeps its scale: source -8..24 into 64 pixels draws 0..24
  // into the last 48.
  box->innerRect = Rect(0, 0, 0, 0);
  box->sourceRect = Rect(-8, 0, 32, 32);
  paint.calls.clear();
  box->Draw(Rect(0, 0, 64, 32));
  EXPECT_EQ(paint.calls, (std::vector<std::string>{"sprite src 0,0 24x32 dst 16,0 48x32" + t}));
}

TEST_F(SkinManagerTest, LoadingAgainReplacesTheSkinAndFailuresKeepIt) {
  const std::string first = WriteFixture(dir, "skin.xml");
  ASSERT_TRUE(skin.LoadSkin(first));
  ASSERT_TRUE(skin.LoadSkin(first));
  // Loading the same file again leaves the 8 faces once, not 16.
  EXPECT_EQ(skin.GetFaces().size(), 8u) << "the faces are not appended a second time";

  ASSERT_TRUE(skin.LoadSkin(WriteFixture(dir, "other.xml")));
  EXPECT_EQ(skin.GetColor("red"), 0x000080);
  EXPECT_EQ(skin.GetColor("short"), 0) << "nothing of the first skin is left";
  ASSERT_EQ(skin.GetFaces().size(), 1u);
  paint.calls.clear();
  skin.DrawControl(Rect(0, 0, 4, 4), 12, 1, 0);
  skin.DrawFaceAt(Vec2(0, 0), "check");
  EXPECT_TRUE(paint.calls.empty());
  // Only control 5 of the second skin is drawn. Control 12 and the face "check" came from the
  // first skin and are gone.
  skin.DrawControl(Rect(0, 0, 4, 4), 5, 1, 0);
  EXPECT_EQ(paint.calls, (std::vector<std::string>{"fill 0,0 4x4 c=0x00ff00 a=1"}));

  TLogCapture log(kLogInfo);
  // A malformed file logs one error naming the parser and the offset. A file without the plist
  // root, or a missing file, fails without logging.
  EXPECT_FALSE(skin.LoadSkin(WriteFixture(dir, "malformed.xml")));
  ASSERT_EQ(log.Count(kLogError), 1u) << log.Dump();
  const std::string& message = log.Records()[0].message;
  EXPECT_NE(message.find("skinxml:"), std::string::npos) << message;
  EXPECT_NE(message.find("at offset"), std::string::npos) << message;
  EXPECT_FALSE(skin.LoadSkin(WriteFixture(dir, "noplist.xml")));
  EXPECT_FALSE(skin.LoadSkin(dir.File("missing.xml")));
  EXPECT_EQ(log.Count(kLogError), 1u) << "a missing file or root says nothing";
  EXPECT_EQ(skin.GetColor("red"), 0x000080) << "the skin loaded before stays";
  EXPECT_EQ(skin.GetFaces().size(), 1u);
}

TEST_F(SkinManagerTest, FacesHoldOneTextureUsePerPathUntilTheSkinGoes) {
  const std::string path = WriteFixture(dir, "skin.xml");
  const TTextureSprite* texture = nullptr;
  {
    SkinManager local;
    ASSERT_TRUE(local.LoadSkin(path));
    for (const auto& face : local.GetFaces()) {
      // Faces without a path have no picture, so the pointer is tested before it is used.
      if (face->name == "box") texture = face->picture ? face->picture->GetTextureSprite() : nullptr;
      if (face->name == "panel") {
        EXPECT_EQ(face->picture, nullptr) << "no path, no picture";
      }
    }
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(paint.uploads, 1) << "the faces of one sprite share one upload";
    EXPECT_EQ(texture->GetUseCount(), 4) << "the sprite cache and the three faces of the sprite element";
    // Loading again replaces the faces. The new faces take their uses as the old ones give theirs
    // back, so the count stays at 4.
    ASSERT_TRUE(local.LoadSkin(path));
    EXPECT_EQ(texture->GetUseCount(), 4) << "the replaced faces gave their uses back";
  }
  EXPECT_EQ(texture->GetUseCount(), 1) << "only the sprite cache's use is left";
}

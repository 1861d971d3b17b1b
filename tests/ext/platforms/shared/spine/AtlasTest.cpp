// The atlas text reader and the attachment loaders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ext/platforms/shared/spine/Atlas.h"
#include "ext/platforms/shared/spine/AtlasAttachmentLoader.h"
#include "ext/platforms/shared/spine/Skin.h"
#include "tests/ext/platforms/shared/spine/SpineTestUtil.h"

using namespace spine;

namespace {

// Reads atlas text from an in-memory string, passing its length explicitly; the image directory is
// empty by default.
Atlas* ReadAtlas(const std::string& text, const char* directory = "") {
  return Atlas::Read(text.c_str(), static_cast<int>(text.size()), directory, nullptr);
}

// Texture callback state: RecordTexture counts each created page texture and keeps the last path,
// and DropTexture counts one back, so a count of 0 after Dispose means every created texture was
// dropped.
std::string g_texturePath;
int g_textures = 0;
void RecordTexture(AtlasPage*, const char* path) {
  g_texturePath = path;
  ++g_textures;
}
void DropTexture(AtlasPage*) { --g_textures; }

}  // namespace

TEST(SpineAtlas, ReadsPagesAndRegions) {
  // Textures are created during ReadFile, so the callbacks are installed first; they are cleared
  // at the end so later tests do not call them.
  SetHostCallbacks(RecordTexture, DropTexture, nullptr);
  Atlas* atlas = Atlas::ReadFile(TestDataPath("spine/rig.atlas").c_str(), nullptr);
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(g_textures, 2);
  // The last texture path is the second page's, built from the atlas file's directory and the page
  // name.
  EXPECT_EQ(g_texturePath, TestDataPath("spine") + "/second.png");
  const AtlasPage* page = atlas->pages;
  EXPECT_STREQ(page->name, "rig.png");
  EXPECT_EQ(page->width, 100);
  EXPECT_EQ(page->format, ATLAS_RGB888);
  EXPECT_EQ(page->minFilter, ATLAS_MIPMAP_LINEAR_LINEAR);  // "MipMap" matches the last name it begins
  EXPECT_EQ(page->magFilter, ATLAS_LINEAR);
  EXPECT_EQ(page->uWrap, ATLAS_REPEAT);
  EXPECT_EQ(page->vWrap, ATLAS_CLAMP_TO_EDGE);
  const AtlasPage* second = page->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->width, 0);  // no size line
  EXPECT_EQ(second->format, ATLAS_RGBA8888);
  EXPECT_EQ(second->uWrap, 0);
  EXPECT_EQ(second->vWrap, 0);

  // quad is rotated, has uRight 0.2 and vBottom 0.1, and has no split values.
  const AtlasRegion* quad = atlas->FindRegion("quad");
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->rotate, 1);
  EXPECT_FLOAT_EQ(quad->uRight, 0.2f);
  EXPECT_FLOAT_EQ(quad->vBottom, 0.1f);
  EXPECT_EQ(quad->splits, nullptr);
  EXPECT_EQ(quad->fullWidth, 10);  // the orig line right after the size line
  const AtlasRegion* other = atlas->FindRegion("other");
  // other carries split and pad lines, an orig width of 8, offset x 2 and index 3.
  ASSERT_NE(other->splits, nullptr);
  ASSERT_NE(other->pads, nullptr);
  EXPECT_EQ(other->splits[3], 2);
  EXPECT_EQ(other->pads[1], 1);
  EXPECT_EQ(other->fullWidth, 8);
  EXPECT_EQ(other->offsetX, 2);
  EXPECT_EQ(other->index, 3);
  const AtlasRegion* dot = atlas->FindRegion("dot");
  // dot sits on the second page, whose width is 0, and its uLeft is expected to be non-finite.
  EXPECT_EQ(dot->page, second);
  EXPECT_FALSE(std::isfinite(dot->uLeft));
  // Region lookup is case sensitive.
  EXPECT_EQ(atlas->FindRegion("Quad"), nullptr);
  Atlas::Dispose(atlas);
  EXPECT_EQ(g_textures, 0);
  SetHostCallbacks(nullptr, nullptr, nullptr);
}

// Format names resolve by the prefix rule noted above: RGB begins both RGB888 and RGBA8888 and
// gets the later one, while an unknown name gives -1. The first filter value sets minFilter and
// the second magFilter, and repeat y clamps u and repeats v.
TEST(SpineAtlas, NameMatching) {
  struct Case {
    const char* format;
    int code;
  } cases[] = {{"RGB888", ATLAS_RGB888}, {"RGBA8888", ATLAS_RGBA8888}, {"Alpha", ATLAS_ALPHA},
               {"RGB", ATLAS_RGBA8888}, {"Bogus", -1}};
  for (const Case& c : cases) {
    Atlas* atlas = ReadAtlas(std::string("p.png\nformat: ") + c.format + "\nfilter: Nearest,MipMapNearestLinear\nrepeat: y\n");
    ASSERT_NE(atlas, nullptr) << c.format;
    EXPECT_EQ(atlas->pages->format, c.code) << c.format;
    EXPECT_EQ(atlas->pages->minFilter, ATLAS_NEAREST);
    EXPECT_EQ(atlas->pages->magFilter, ATLAS_MIPMAP_NEAREST_LINEAR);
    EXPECT_EQ(atlas->pages->uWrap, ATLAS_CLAMP_TO_EDGE);
    EXPECT_EQ(atlas->pages->vWrap, ATLAS_REPEAT);
    Atlas::Dispose(atlas);
  }
}

// Each text either ends before a required line or gives the wrong number of values, and every one
// must make the reader return null.
TEST(SpineAtlas, MalformedTextsGiveNull) {
  const char* texts[] = {
      "p.png\n",                                                     // nothing after the page name
      "p.png\nsize: 4,4\n",                                          // no format line after the size
      "p.png\nformat: Alpha\n",                                      // no filter line
      "p.png\nformat: Alpha\nfilter: Linear,Linear\n",               // no repeat line
      "p.png\nformat: Alpha\nfilter: Linear,Linear\nrepeat: none\nr\nrotate\n",  // rotate without a value
      "p.png\nformat: Alpha\nfilter: Linear,Linear\nrepeat: none\nr\nrotate: false\nxy: 1\n",
      "p.png\nformat: Alpha\nfilter: Linear,Linear\nrepeat: none\nr\nrotate: false\nxy: 1,2\nsize: 1,2,3\n",
      "p.png\nformat: Alpha\nfilter: Linear,Linear\nrepeat: none\nr\nrotate: false\nxy: 1,2\nsize: 1,2\n",
      "p.png\nformat: Alpha\nfilter: Linear,Linear\nrepeat: none\nr\nrotate: false\nxy: 1,2\nsize: 1,2\norig: 1,2\n"
      "offset: 0,0\n",                                               // no index line
  };
  for (const char* text : texts) {
    Atlas* atlas = ReadAtlas(text);
    EXPECT_EQ(atlas, nullptr) << text;
    Atlas::Dispose(atlas);
  }
  // A path that cannot be read also returns null.
  EXPECT_EQ(Atlas::ReadFile("/nonexistent/x.atlas", nullptr), nullptr);
}

// Carriage returns and leading spaces are skipped, and the page name stays p.png with the
// directory given; uRight is (5 + 5) / 10 = 1.
TEST(SpineAtlas, CarriageReturnsAndIndentationDoNotMatter) {
  Atlas* atlas = ReadAtlas("\r\n  p.png\r\nsize: 10,10\r\nformat: Alpha\r\nfilter: Linear,Linear\r\nrepeat: none\r\n"
                           "  r\r\n    rotate: false\r\n  xy: 5, 5\r\n  size: 5, 5\r\n  orig: 5, 5\r\n  offset: 0, 0\r\n"
                           "  index: 9\r\n",
                           "dir/");
  ASSERT_NE(atlas, nullptr);
  EXPECT_STREQ(atlas->pages->name, "p.png");
  EXPECT_STREQ(atlas->regions->name, "r");
  EXPECT_FLOAT_EQ(atlas->regions->uRight, 1.0f);
  EXPECT_EQ(atlas->regions->index, 9);
  Atlas::Dispose(atlas);
}

// A region attachment takes the atlas region as its rendererObject and copies its offset and full
// width; its uvs come from the region's coordinates.
TEST(SpineAtlas, AtlasLoaderTakesRegions) {
  Atlas* atlas = Atlas::ReadFile(TestDataPath("spine/rig.atlas").c_str(), nullptr);
  ASSERT_NE(atlas, nullptr);
  AtlasAttachmentLoader* loader = AtlasAttachmentLoader::Create(atlas);
  Skin* skin = Skin::Create("s");

  Attachment* a = loader->CreateAttachment(skin, ATTACHMENT_REGION, "name", "other");
  ASSERT_NE(a, nullptr);
  auto* region = static_cast<RegionAttachment*>(a);
  EXPECT_EQ(region->rendererObject, atlas->FindRegion("other"));
  EXPECT_EQ(region->regionOffsetX, 2);
  EXPECT_EQ(region->regionFullWidth, 8);
  EXPECT_FLOAT_EQ(region->uvs[0], 0.5f);
  EXPECT_FLOAT_EQ(region->uvs[1], 0.54f);
  Attachment::Dispose(a);

  a = loader->CreateAttachment(skin, ATTACHMENT_MESH, "m", "quad");
  ASSERT_NE(a, nullptr);
  auto* mesh = static_cast<MeshAttachment*>(a);
  EXPECT_EQ(mesh->regionRotate, 1);
  EXPECT_FLOAT_EQ(mesh->regionU2, 0.2f);
  Attachment::Dispose(a);

  // A bounding box needs no region, so any path is accepted.
  a = loader->CreateAttachment(skin, ATTACHMENT_BOUNDING_BOX, "b", "whatever");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->type, ATTACHMENT_BOUNDING_BOX);
  Attachment::Dispose(a);

  // A missing region leaves the message in two parts: the text in error1 and the path in error2.
  EXPECT_EQ(loader->CreateAttachment(skin, ATTACHMENT_SKINNED_MESH, "s", "Quad"), nullptr);
  EXPECT_STREQ(loader->error1, "Region not found: ");
  EXPECT_STREQ(loader->error2, "Quad");

  // Type 4 is not handled, and error2 holds the type number as text.
  EXPECT_EQ(loader->CreateAttachment(skin, 4, "x", "quad"), nullptr);
  EXPECT_STREQ(loader->error1, "Unknown attachment type: ");
  EXPECT_STREQ(loader->error2, "4");

  // The next call clears the texts.
  a = loader->CreateAttachment(skin, ATTACHMENT_REGION, "n", "quad");
  EXPECT_EQ(loader->error1, nullptr);
  Attachment::Dispose(a);

  Skin::Dispose(skin);
  AttachmentLoader::Dispose(loader);
  Atlas::Dispose(atlas);
}

// With an atlas, the JSON reader resolves attachments through it. rig.json loads, while an
// attachment whose path is missing from the atlas fails, and the two error parts are joined into
// json->error.
TEST(SpineAtlas, ReaderWithAtlasReportsMissingRegions) {
  Atlas* atlas = Atlas::ReadFile(TestDataPath("spine/rig.atlas").c_str(), nullptr);
  ASSERT_NE(atlas, nullptr);
  SkeletonJson* json = SkeletonJson::CreateWithAtlas(atlas);
  SkeletonData* data = json->ReadSkeletonData(spinetest::ReadFixture("rig.json").c_str());
  EXPECT_NE(data, nullptr) << (json->error ? json->error : "");
  SkeletonData::Dispose(data);
  // The attachment is named x, but its path, nope, is what gets looked up.
  data = json->ReadSkeletonData(
      R"({"bones":[{"name":"r"}],"slots":[{"name":"s","bone":"r"}],"skins":{"default":{"s":{"x":{"path":"nope"}}}}})");
  EXPECT_EQ(data, nullptr);
  EXPECT_STREQ(json->error, "Region not found: nope");
  SkeletonJson::Dispose(json);
  Atlas::Dispose(atlas);
}

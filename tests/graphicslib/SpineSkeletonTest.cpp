// Skeleton files as the game's animations use them: animation ids over multiplexers, the
// multiplexer JSON and its skin folders, the cache with its use counts, slot times and durations,
// and the attachment loader's picture files. Nothing here draws (see gl/SpineDrawTest.cpp).
#include "graphicslib/spine/SpineSkeleton.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "ext/platforms/shared/spine/Animation.h"
#include "ext/platforms/shared/spine/AnimationState.h"
#include "ext/platforms/shared/spine/Attachment.h"
#include "ext/platforms/shared/spine/Bone.h"
#include "ext/platforms/shared/spine/Skeleton.h"
#include "ext/platforms/shared/spine/SkeletonData.h"
#include "ext/platforms/shared/spine/Skin.h"
#include "ext/platforms/shared/spine/Slot.h"
#include "graphicslib/PictureIO.h"
#include "tests/support/TestUtil.h"

namespace {

// A one-bone skeleton whose slot shows a region (picture path "pic"), with the given number of
// animations named prefix + index; animation i moves the root to x = 4 over 1 + i / 100 seconds.
std::string SkeletonText(int animations, const std::string& prefix = "a", const std::string& path = "pic") {
  // The duration of animation i is written with std::to_string(1.0 + i / 100.0), so i = 2 gives
  // "1.020000". SlotsKeepTheirOwnTimesAndPoses reads that back as 1.02.
  std::string text =
      "{\"bones\":[{\"name\":\"root\"}],"
      "\"slots\":[{\"name\":\"s\",\"bone\":\"root\",\"attachment\":\"pic\"}],"
      "\"skins\":{\"default\":{\"s\":{\"pic\":{\"path\":\"" +
      path + "\",\"width\":32,\"height\":32}}}},\"animations\":{";
  for (int i = 0; i < animations; ++i) {
    // Puts a comma only between members, keeping the JSON object valid.
    if (i) text += ",";
    text += "\"" + prefix + std::to_string(i) + "\":{\"bones\":{\"root\":{\"translate\":[{\"time\":0,\"x\":0,\"y\":0},"
            "{\"time\":" + std::to_string(1.0 + i / 100.0) + ",\"x\":4,\"y\":0}]}}}";
  }
  return text + "}}";
}

void WriteText(const std::string& path, const std::string& text) {
  // Binary mode writes the text byte for byte, with no newline translation.
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Converts through std::filesystem::path, because SpineSkeleton and the cache take wide paths.
std::wstring Wide(const std::string& path) { return std::filesystem::path(path).wstring(); }

// The name of the animation on track 0 of a slot.
std::string TrackAnimation(const SpineSkeleton& skeleton, int slot) {
  // at() throws for a slot that was never made, instead of reading past the vector. "-" stands for
  // an empty track 0.
  const spine::AnimationState* state = skeleton.animationStates.at(static_cast<size_t>(slot));
  if (state->tracksCount < 1 || !state->tracks[0] || !state->tracks[0]->animation) return "-";
  return state->tracks[0]->animation->name;
}

// The picture file of the region of the first skin of a loaded file.
std::string RegionPicturePath(const SpineSkeleton& skeleton, size_t file) {
  const spine::SkeletonData* data = skeleton.skeletonDatas.at(file);
  // Slot index 0 is the skeleton's only slot, "s". Anything other than a region, including a
  // missing attachment, gives "-".
  const spine::Attachment* attachment = data->defaultSkin->GetAttachment(0, "pic");
  if (!attachment || attachment->type != spine::ATTACHMENT_REGION) return "-";
  // A region's rendererObject is the TPictureIO made by the attachment loader, as
  // AttachmentLoaderMakesPicturesForTexturedKinds checks.
  const auto* picture =
      static_cast<const TPictureIO*>(static_cast<const spine::RegionAttachment*>(attachment)->rendererObject);
  return picture ? std::string(picture->GetPath().c_str()) : "-";
}

class SpineSkeletonTest : public ::testing::Test {
 protected:
  // The cache is process-wide, so a skeleton left in it would leak into the following tests.
  void TearDown() override {
    // Every test leaves the process-wide cache as it found it.
    EXPECT_TRUE(GetSpineSkeletonCache().empty());
  }
  std::string Dir() const { return m_dir.Path().string(); }
  // Parses the text as if it were a file in the test's temporary folder, so the file names it
  // gives resolve against Dir().
  std::unique_ptr<SpineSkeleton> Make(const std::string& text) {
    return std::make_unique<SpineSkeleton>(Wide(Dir()), text.c_str());
  }

  TTempDir m_dir;
};

// An id is the skeleton index × 1000 plus the animation index, so 2005 is animation 5 of skeleton
// 2 ("two5"). s0 has 1000 animations, so 999 is its last one. Each successful SetAnimation makes a
// new slot, numbered from 0 in order, and makes that id's skeleton current.
TEST_F(SpineSkeletonTest, IdsNameSkeletonAndAnimationOfAMultiplexer) {
  WriteText(m_dir.File("s0.json"), SkeletonText(1000, "zero"));
  WriteText(m_dir.File("s1.json"), SkeletonText(3, "one"));
  WriteText(m_dir.File("s2.json"), SkeletonText(6, "two"));
  auto skeleton = Make(
      R"({"multiplexer": true, "files": [{"name": "s0.json"}, {"name": "s1.json"}, {"name": "s2.json"}]})");
  ASSERT_EQ(skeleton->skeletons.size(), 3u);
  EXPECT_EQ(skeleton->currentSkeleton, skeleton->skeletons[0]);
  EXPECT_EQ(skeleton->firstData, skeleton->skeletonDatas[0]);

  struct Case {
    int id;
    int skeletonIndex;
    std::string animation;
  } cases[] = {{2005, 2, "two5"}, {999, 0, "zero999"}, {0, 0, "zero0"}, {1002, 1, "one2"}};
  int expectedSlot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const int slot = skeleton->SetAnimation(c.id, true);
    EXPECT_EQ(slot, expectedSlot++);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(skeleton->slotSkeletons[static_cast<size_t>(slot)], c.skeletonIndex);
    EXPECT_EQ(skeleton->currentSkeleton, skeleton->skeletons[static_cast<size_t>(c.skeletonIndex)]);
    EXPECT_EQ(TrackAnimation(*skeleton, slot), c.animation);
    EXPECT_EQ(skeleton->GetAnimationTime(slot), 0.0f);
  }
  EXPECT_EQ(skeleton->GetSlotCount(), 4);

  // Lists 1000 + 3 + 6 = 1009 pairs of id and name. The ids jump from 999 to 1000 at the first
  // animation of skeleton 1.
  const auto list = skeleton->ListAnimations();
  ASSERT_EQ(list.size(), 1009u);
  EXPECT_EQ(list[999].first, 999);
  EXPECT_EQ(list[999].second, "zero999");
  EXPECT_EQ(list[1000].first, 1000);
  EXPECT_EQ(list[1000].second, "one0");
  EXPECT_EQ(list.back().first, 2005);
  EXPECT_EQ(list.back().second, "two5");
}

// The cases show how an id splits. −1 and −999 select skeleton 0 and report animations −1 and
// −999, leaving skeleton 0 current. −1000 reports skeleton −1, and 2000 reports skeleton 2; both
// fail before selecting anything. 1002 selects skeleton 1, which has only animations 0 and 1.
TEST_F(SpineSkeletonTest, IdsOutsideTheSetFailWithTheirMessages) {
  WriteText(m_dir.File("s0.json"), SkeletonText(2, "zero"));
  WriteText(m_dir.File("s1.json"), SkeletonText(2, "one"));
  auto skeleton = Make(R"({"multiplexer": 1, "files": [{"name": "s0.json"}, {"name": "s1.json"}]})");
  ASSERT_EQ(skeleton->skeletons.size(), 2u);
  struct Case {
    int id;
    std::string message;
    int currentAfter;  // the skeleton index current afterwards
  } cases[] = {
      {-1, "Animation -1 is not in spine file", 0},
      {-1000, "Id -1 is not in multiplexer", 1},  // fails before selecting: skeleton 1 stays current
      {2000, "Id 2 is not in multiplexer", 1},
      {1002, "Animation 2 is not in spine file", 1},
      {-999, "Animation -999 is not in spine file", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Select skeleton 1 first (the failing id may change the selection).
    ASSERT_GE(skeleton->SetAnimation(1001, true), 0);
    const int slots = skeleton->GetSlotCount();
    // Captures error-level log records for this scope. Exactly one is expected, naming
    // SetAnimation.
    TLogCapture log(kLogError);
    EXPECT_EQ(skeleton->SetAnimation(c.id, true), -1);
    ASSERT_EQ(log.Records().size(), 1u) << log.Dump();
    EXPECT_EQ(log.Records()[0].message, c.message);
    EXPECT_EQ(log.Records()[0].function, "SpineSkeleton::SetAnimation");
    EXPECT_EQ(log.Records()[0].level, kLogError);
    // A failed id makes no slot.
    EXPECT_EQ(skeleton->GetSlotCount(), slots);
    EXPECT_EQ(skeleton->currentSkeleton, skeleton->skeletons[static_cast<size_t>(c.currentAfter)]);
  }
}

TEST_F(SpineSkeletonTest, UnreadableAndRejectedFilesTakeNoSkeletonIndex) {
  WriteText(m_dir.File("s0.json"), SkeletonText(2, "zero"));
  WriteText(m_dir.File("s2.json"), SkeletonText(3, "two"));
  WriteText(m_dir.File("broken.json"), R"({"bones": [{"name": "hip", "parent": "nowhere"}]})");
  {
    TLogCapture log(kLogError);
    auto skeleton = Make(R"({"multiplexer": true, "files": [{"name": "s0.json"}, {"name": "missing.json"},
                                                             {"name": "s2.json"}]})");
    ASSERT_EQ(skeleton->skeletons.size(), 2u);
    EXPECT_TRUE(log.Contains("missing.json")) << log.Dump();
    EXPECT_EQ(TrackAnimation(*skeleton, skeleton->SetAnimation(1000, false)), "two0");
    EXPECT_EQ(TrackAnimation(*skeleton, skeleton->SetAnimation(1002, false)), "two2");
    EXPECT_EQ(skeleton->SetAnimation(2000, false), -1);
    EXPECT_EQ(skeleton->skinDirectories.size(), 2u);
  }
  {
    // The spine reader prints its rejection to stdout rather than to the log, so the second case
    // captures stdout.
    testing::internal::CaptureStdout();
    auto skeleton = Make(R"({"multiplexer": true, "files": [{"name": "s0.json"}, {"name": "broken.json"},
                                                             {"name": "s2.json"}]})");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Error: Parent bone not found: nowhere\n");
    ASSERT_EQ(skeleton->skeletons.size(), 2u);
    EXPECT_EQ(TrackAnimation(*skeleton, skeleton->SetAnimation(1001, false)), "two1");
  }
}

TEST_F(SpineSkeletonTest, MultiplexerMemberDecidesTheKindOfFile) {
  WriteText(m_dir.File("s0.json"), SkeletonText(2, "inner"));
  // null: the text is one skeleton file (the reader ignores the extra member).
  std::string single = SkeletonText(3, "own");
  // Inserting at index 1, just after the opening brace, puts the member first without breaking the
  // JSON.
  single.insert(1, "\"multiplexer\": null, \"files\": [{\"name\": \"s0.json\"}], ");
  // With a null multiplexer member, the text is read as one skeleton with its own 3 animations and
  // no skin names.
  auto asSkeleton = Make(single);
  ASSERT_EQ(asSkeleton->skeletons.size(), 1u);
  EXPECT_EQ(asSkeleton->skeletonDatas[0]->animationsCount, 3);
  EXPECT_TRUE(asSkeleton->skinNames.empty());

  // Any other value, false included, makes a multiplexer.
  for (const char* value : {"false", "0", "\"\"", "{}", "[]"}) {
    SCOPED_TRACE(value);
    auto multiplexer = Make(std::string("{\"multiplexer\": ") + value + ", \"files\": [{\"name\": \"s0.json\"}]}");
    ASSERT_EQ(multiplexer->skeletons.size(), 1u);
    EXPECT_EQ(multiplexer->skeletonDatas[0]->animationsCount, 2);
    EXPECT_EQ(multiplexer->ListAnimations().front().second, "inner0");
  }

  // A text that is no JSON document goes to the skeleton reader, which rejects it.
  testing::internal::CaptureStdout();
  // Invalid JSON goes to the skeleton reader, which rejects it and leaves no skeleton and no
  // current one. Every query then falls back: SetAnimation gives −1, slot durations 0.001, index
  // durations 0 and an empty list. Setting a time and drawing must simply do nothing.
  auto garbage = Make("{\"multiplexer\": tru");
  // rfind at position 0 checks that the output starts with "Error: ".
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Error: ", 0), 0u);
  EXPECT_TRUE(garbage->skeletons.empty());
  EXPECT_EQ(garbage->currentSkeleton, nullptr);
  EXPECT_EQ(garbage->SetAnimation(0, true), -1);
  EXPECT_EQ(garbage->SetAnimationByName("inner0", true), -1);
  EXPECT_FLOAT_EQ(garbage->GetAnimationDuration(0), 0.001f);
  EXPECT_EQ(garbage->GetAnimationDurationByIndex(0), 0.0f);
  EXPECT_TRUE(garbage->ListAnimations().empty());
  garbage->SetAnimationTime(0, 1.0f);
  garbage->Draw(0);
}

// Each case gives the expected number of skeletons and of skin names. A "files" member that is not
// an array gives no skeletons. A "skins" member that is not an array, at the top or in a file,
// gives no names or no folders, and nothing else is lost.
TEST_F(SpineSkeletonTest, MembersThatAreNotArraysCountAsEmpty) {
  WriteText(m_dir.File("s0.json"), SkeletonText(2, "zero"));
  WriteText(m_dir.File("s1.json"), SkeletonText(1, "one"));
  struct Case {
    std::string text;
    size_t skeletons;
    size_t skins;
  } cases[] = {
      // A "skins" that is no array loses nothing else.
      {R"({"multiplexer": true, "skins": "blue", "files": [{"name": "s0.json"}, {"name": "s1.json"}]})", 2, 0},
      {R"({"multiplexer": true, "skins": {"a": 1}, "files": [{"name": "s0.json", "skins": 7}]})", 1, 0},
      {R"({"multiplexer": true, "skins": ["blue"], "files": [{"name": "s0.json", "skins": "x"}]})", 1, 1},
      {R"({"multiplexer": true, "skins": ["blue"], "files": {"name": "s0.json"}})", 0, 1},
      {R"({"multiplexer": true, "files": 3})", 0, 0},
      {R"({"multiplexer": true})", 0, 0},
      // Elements that are not objects, or name no file, are left out.
      {R"({"multiplexer": true, "files": [5, "s0.json", {"name": 3}, {"name": "s1.json"}]})", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto skeleton = Make(c.text);
    EXPECT_EQ(skeleton->skeletons.size(), c.skeletons);
    EXPECT_EQ(skeleton->skinNames.size(), c.skins);
    // Each skeleton gets one folder list, and every list is as long as skinNames, whether or not
    // its file named any folders.
    EXPECT_EQ(skeleton->skinDirectories.size(), c.skeletons);
    for (const auto& folders : skeleton->skinDirectories) EXPECT_EQ(folders.size(), c.skins);
    // Id 0 works exactly when at least one skeleton loaded.
    EXPECT_EQ(skeleton->SetAnimation(0, true), c.skeletons ? 0 : -1);
  }
}

// The top-level "skins" array fixes the skin names, and the non-string 4 becomes "". Each file's
// folders are matched to those names: names not in the list ("green") are dropped, missing ones
// get "", and a repeated name keeps its last folder ("blues//" over "first").
TEST_F(SpineSkeletonTest, OnlyTheFirstSkinsFolderHoldsThePictures) {
  WriteText(m_dir.File("s0.json"), SkeletonText(1, "zero"));
  WriteText(m_dir.File("s1.json"), SkeletonText(1, "one", "art/pic"));
  auto skeleton = Make(R"({"multiplexer": true, "skins": ["blue", "red", 4],
    "files": [
      {"name": "s0.json", "skins": [{"name": "red", "dir": "reds"}, {"name": "green", "dir": "greens"}]},
      {"name": "s1.json", "skins": [{"name": "blue", "dir": "first"}, {"name": "red", "dir": "r"},
                                    {"name": "blue", "dir": "blues//"}, {"name": "", "dir": "unnamed"}]}
    ]})");
  ASSERT_EQ(skeleton->skeletons.size(), 2u);
  EXPECT_EQ(skeleton->skinNames, (std::vector<std::string>{"blue", "red", ""}));
  EXPECT_EQ(skeleton->skinDirectories[0], (std::vector<std::string>{"", "reds", ""}));
  EXPECT_EQ(skeleton->skinDirectories[1], (std::vector<std::string>{"blues//", "r", "unnamed"}));
  // A folder for red alone: the file's pictures lie beside the multiplexer.
  EXPECT_EQ(RegionPicturePath(*skeleton, 0), Dir() + "/pic.png");
  EXPECT_EQ(RegionPicturePath(*skeleton, 1), Dir() + "/blues/art/pic.png");
}

// Joins base, skin folder and path with single slashes, dropping empty parts, and appends ".png".
// For example, "/game//", "//blue" and "arm" give "/game/blue/arm.png".
TEST_F(SpineSkeletonTest, PictureFileNamesJoinTheirParts) {
  struct Case {
    std::wstring base, skin, path, expected;
  } cases[] = {
      {L"/game/", L"", L"arm", L"/game/arm.png"},
      {L"/game/", L"blue", L"parts/arm", L"/game/blue/parts/arm.png"},
      {L"/game/", L"blue/", L"/arm", L"/game/blue/arm.png"},
      {L"/game//", L"//blue", L"arm", L"/game/blue/arm.png"},
      {L"", L"", L"arm", L"arm.png"},
      {L"", L"blue", L"arm", L"blue/arm.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(SpinePictureFileName(c.base, c.skin, c.path), c.expected);
}

// Regions, meshes and skinned meshes get a TPictureIO at base/skin/path.png, not loaded yet, and
// keep the path as given. A bounding box gets none, so the loader ends up with 3 pictures.
TEST_F(SpineSkeletonTest, AttachmentLoaderMakesPicturesForTexturedKinds) {
  SpineAttachmentLoader* loader = CreateSpineAttachmentLoader();
  ASSERT_NE(loader, nullptr);
  loader->baseDirectory = L"/game/";
  loader->skinDirectory = L"blue";
  struct Case {
    int kind;
    bool picture;
  } cases[] = {{spine::ATTACHMENT_REGION, true},
               {spine::ATTACHMENT_BOUNDING_BOX, false},
               {spine::ATTACHMENT_MESH, true},
               {spine::ATTACHMENT_SKINNED_MESH, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    spine::Attachment* attachment = loader->CreateAttachment(nullptr, c.kind, "name", "parts/\xC3\xA9l");
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->type, c.kind);
    EXPECT_STREQ(attachment->name, "name");
    const void* renderer = nullptr;
    const char* path = nullptr;
    if (c.kind == spine::ATTACHMENT_REGION) {
      renderer = static_cast<spine::RegionAttachment*>(attachment)->rendererObject;
      path = static_cast<spine::RegionAttachment*>(attachment)->path;
    } else if (c.kind == spine::ATTACHMENT_MESH) {
      renderer = static_cast<spine::MeshAttachment*>(attachment)->rendererObject;
      path = static_cast<spine::MeshAttachment*>(attachment)->path;
    } else if (c.kind == spine::ATTACHMENT_SKINNED_MESH) {
      renderer = static_cast<spine::SkinnedMeshAttachment*>(attachment)->rendererObject;
      path = static_cast<spine::SkinnedMeshAttachment*>(attachment)->path;
    }
    if (c.picture) {
      ASSERT_NE(renderer, nullptr);
      const auto* picture = static_cast<const TPictureIO*>(renderer);
      EXPECT_STREQ(picture->GetPath().c_str(), "/game/blue/parts/\xC3\xA9l.png");
      EXPECT_EQ(picture->GetTextureSprite(), nullptr);  // nothing is loaded yet
      EXPECT_STREQ(path, "parts/\xC3\xA9l");
    }
    spine::Attachment::Dispose(attachment);
  }
  EXPECT_EQ(loader->pictures.size(), 3u);
  // An unknown kind gives nullptr, with the message split over error1 and error2.
  EXPECT_EQ(loader->CreateAttachment(nullptr, 4, "name", "path"), nullptr);
  EXPECT_STREQ(loader->error1, "Unknown attachment type: ");
  EXPECT_STREQ(loader->error2, "4");
  // The loader keeps its pictures in its list, so the test deletes them before disposing of the
  // loader.
  for (TPictureIO* picture : loader->pictures) delete picture;
  loader->pictures.clear();
  spine::AttachmentLoader::Dispose(loader);
}

// The first acquisition reads the file with useCount 0. Each further acquisition of the same path
// returns the same object and adds 1. A release then takes 1 off, and the release at 0 deletes the
// skeleton and removes its entry.
TEST_F(SpineSkeletonTest, CacheSharesOneSkeletonUntilTheLastRelease) {
  const std::string path = m_dir.File("hero.json");
  WriteText(path, SkeletonText(2));
  TSpineSkeletonCache& cache = GetSpineSkeletonCache();
  SpineSkeleton* first = AcquireSpineSkeleton(cache, Wide(path));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->useCount, 0);
  SpineSkeleton* second = AcquireSpineSkeleton(cache, Wide(path));
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->useCount, 1);
  EXPECT_EQ(cache.size(), 1u);
  // Each user gets its own slot in the shared skeleton.
  EXPECT_EQ(first->SetAnimation(0, true), 0);
  EXPECT_EQ(second->SetAnimation(1, true), 1);

  // This skeleton lives on the stack and is not in the cache, so releasing it, like releasing
  // nullptr, must leave both the cache and the skeleton alone.
  SpineSkeleton stranger(Wide(Dir()), SkeletonText(1).c_str());
  ReleaseSpineSkeleton(cache, &stranger);  // not cached: nothing happens
  ReleaseSpineSkeleton(cache, nullptr);
  ReleaseSpineSkeleton(cache, first);
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.begin()->second, first);
  EXPECT_EQ(first->useCount, 0);
  ReleaseSpineSkeleton(cache, second);  // the last holder: deleted (ASan sees any later use)
  EXPECT_TRUE(cache.empty());

  // A new acquisition reads the file again.
  SpineSkeleton* again = AcquireSpineSkeleton(cache, Wide(path));
  ASSERT_NE(again, nullptr);
  // A freshly read skeleton has no slots, so the slots made earlier did not survive.
  EXPECT_EQ(again->GetSlotCount(), 0);
  ReleaseSpineSkeleton(cache, again);
  EXPECT_TRUE(cache.empty());
}

// A path that cannot be opened gives nullptr, logs "Could not open file" and leaves no cache
// entry. That is why the next acquisition reads the file again.
TEST_F(SpineSkeletonTest, FailedReadCachesNothing) {
  const std::string path = m_dir.File("late.json");
  TSpineSkeletonCache& cache = GetSpineSkeletonCache();
  {
    TLogCapture log(kLogError);
    EXPECT_EQ(AcquireSpineSkeleton(cache, Wide(path)), nullptr);
    EXPECT_TRUE(log.Contains("Could not open file")) << log.Dump();
  }
  EXPECT_TRUE(cache.empty());
  // The file appears: the next call tries again and succeeds.
  WriteText(path, SkeletonText(1));
  SpineSkeleton* skeleton = AcquireSpineSkeleton(cache, Wide(path));
  ASSERT_NE(skeleton, nullptr);
  // With no skin folders, the picture sits beside the skeleton file.
  EXPECT_EQ(RegionPicturePath(*skeleton, 0), Dir() + "/pic.png");
  ReleaseSpineSkeleton(cache, skeleton);
}

// Slot durations fall back to 0.001 for a slot that does not exist, while index durations fall
// back to 0. Slot a plays animation 0 (1 s) and slot b plays animation 2 (1.02 s); animation 1
// takes 1.01 s.
TEST_F(SpineSkeletonTest, SlotsKeepTheirOwnTimesAndPoses) {
  auto skeleton = Make(SkeletonText(3));
  EXPECT_FLOAT_EQ(skeleton->GetAnimationDuration(-1), 0.001f);
  EXPECT_FLOAT_EQ(skeleton->GetAnimationDuration(0), 0.001f);  // no slots yet
  const int a = skeleton->SetAnimation(0, true);
  const int b = skeleton->SetAnimation(2, false);
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  EXPECT_FLOAT_EQ(skeleton->GetAnimationDuration(-1), 0.001f);
  EXPECT_FLOAT_EQ(skeleton->GetAnimationDuration(a), 1.0f);
  EXPECT_FLOAT_EQ(skeleton->GetAnimationDuration(b), 1.02f);
  EXPECT_FLOAT_EQ(skeleton->GetAnimationDuration(2), 0.001f);
  EXPECT_FLOAT_EQ(skeleton->GetAnimationDurationByIndex(1), 1.01f);
  EXPECT_EQ(skeleton->GetAnimationDurationByIndex(3), 0.0f);
  EXPECT_EQ(skeleton->GetAnimationDurationByIndex(-1), 0.0f);

  skeleton->SetAnimationTime(a, 0.5f);
  EXPECT_FLOAT_EQ(skeleton->GetAnimationTime(a), 0.5f);
  EXPECT_FLOAT_EQ(skeleton->currentSkeleton->time, 0.5f);
  EXPECT_FLOAT_EQ(skeleton->currentSkeleton->root->x, 2.0f);  // halfway to 4 over 1 s
  // 0.51 s of b's 1.02 s is halfway, the same x of 2. The pose comes from whichever slot was set
  // last, as lastAppliedSlot shows.
  skeleton->SetAnimationTime(b, 0.51f);
  EXPECT_EQ(skeleton->lastAppliedSlot, b);
  EXPECT_FLOAT_EQ(skeleton->currentSkeleton->root->x, 2.0f);
  skeleton->SetAnimationTime(a, 0.75f);
  EXPECT_FLOAT_EQ(skeleton->GetAnimationTime(a), 0.75f);
  EXPECT_FLOAT_EQ(skeleton->GetAnimationTime(b), 0.51f);
  EXPECT_FLOAT_EQ(skeleton->currentSkeleton->root->x, 3.0f);

  // Slots that were never made: no time, no pose, no drawing.
  EXPECT_EQ(skeleton->GetAnimationTime(skeleton->GetSlotCount()), 0.0f);
  EXPECT_EQ(skeleton->GetAnimationTime(-1), 0.0f);
  skeleton->SetAnimationTime(-1, 5.0f);
  skeleton->SetAnimationTime(7, 5.0f);
  skeleton->SetAnimationTime(-2, 5.0f);
  skeleton->Draw(-1);
  skeleton->Draw(-2);
  EXPECT_FLOAT_EQ(skeleton->currentSkeleton->root->x, 3.0f);

  // Names match exactly, case included. Each success makes a new slot (here slot 2), while
  // failures make none, so the count stays 3.
  EXPECT_EQ(skeleton->SetAnimationByName("a2", true), 2);
  EXPECT_EQ(TrackAnimation(*skeleton, 2), "a2");
  EXPECT_EQ(skeleton->SetAnimationByName("A2", true), -1);
  EXPECT_EQ(skeleton->SetAnimationByName("", true), -1);
  EXPECT_EQ(skeleton->GetSlotCount(), 3);
}

// A freshly made skeleton uses y-down bones, is not flipped and sits at x 0 with time scale 1. Its
// loader's base folder is Dir() followed by "/", and the loader holds the one picture of the one
// region.
TEST_F(SpineSkeletonTest, SkeletonsAreYDownAndUnflippedAtTheOrigin) {
  auto skeleton = Make(SkeletonText(1));
  ASSERT_NE(skeleton->currentSkeleton, nullptr);
  EXPECT_EQ(spine::Bone::IsYDown(), 1);
  EXPECT_EQ(skeleton->currentSkeleton->flipX, 0);
  EXPECT_EQ(skeleton->currentSkeleton->flipY, 0);
  EXPECT_EQ(skeleton->currentSkeleton->x, 0.0f);
  EXPECT_EQ(skeleton->currentSkeleton->slots[0]->attachment->type, spine::ATTACHMENT_REGION);
  EXPECT_EQ(skeleton->timeScale, 1.0f);
  EXPECT_NE(skeleton->vertexBuffer, nullptr);
  ASSERT_NE(skeleton->attachmentLoader, nullptr);
  EXPECT_EQ(skeleton->attachmentLoader->baseDirectory, Wide(Dir()) + L"/");
  EXPECT_EQ(skeleton->attachmentLoader->pictures.size(), 1u);
}

}  // namespace

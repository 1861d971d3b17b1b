// The developer console's view of the running animations: detail lines, the listing, the viewer's
// lines, the graphics memory sizes and the lookups by name and id.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "baselib/StringConv.h"
#include "kstables/GameIds.h"
#include "ruvarero/animations/AnimationGame.h"
#include "tests/support/WorldHarness.h"

namespace {

// Reports the name and id it was built with and ignores RemoveAnimation; the detail lines print an
// owner with a valid id as "Owner: name (id: index, table: Objects)" and an owner with a default
// TObjectId as just "Owner: name".
class TNamedOwner : public TAnimationOwner {
 public:
  TNamedOwner(std::wstring name, TObjectId id) : m_name(std::move(name)), m_id(id) {}
  void RemoveAnimation(TGAnimation*) override {}
  std::wstring GetName() const override { return m_name; }
  TObjectId GetObjectId() const override { return m_id; }

 private:
  std::wstring m_name;
  TObjectId m_id;
};

// Converts each wide line to UTF-8, in order, so a whole line list can be compared against a
// vector of std::string in one EXPECT_EQ and a mismatch prints readable text.
std::vector<std::string> Utf8(const std::list<std::wstring>& lines) {
  std::vector<std::string> out;
  for (const std::wstring& line : lines) out.push_back(ToUtf8(line));
  return out;
}

// Every test here builds its animation definitions on the object Crane in the scene Harbour, both
// created by the world harness.
class AnimationConsoleTest : public ::testing::Test {
 protected:
  AnimationConsoleTest() {
    harbour = world.Scene("Harbour");
    crane = world.Object(harbour, "Crane");
  }
  TWorldHarness world;
  TKesObjRef harbour, crane;
};

TEST_F(AnimationConsoleTest, DetailLinesOfARunningAnimation) {
  // Going by the expected sprite and loop lines, this definition has 15 frames, a 100 ms pause per
  // frame and three loops.
  TKesObjRef lift = world.Animation(crane, TGameXML::ObjectAnimations, "Lift", 15, 100, 3);
  TNamedOwner owner(L"Crane", crane.GetId());
  TNamedOwner nameless(L"Cursor", TObjectId());
  // The second StartAnimation of the same definition joins the entry the first one made: the
  // expected lines show both owners on one entry.
  TGAnimation* entry = TGAnimation::StartAnimation(lift, &owner, false, 100.0f);
  TGAnimation::StartAnimation(lift, &nameless, false, 100.0f);
  // With 15 frames, 15 advances wrap to index 0 of loop 2 and two more reach index 2, which the
  // detail line prints one-based as "3/15" with "loop: 2/3".
  for (int i = 0; i < 15 + 2; ++i) world.Frame(100);  // the third frame of the second loop
  std::list<std::wstring> lines;
  TGAnimation::GetAnimationDetails(entry, lines);
  // The header names the running entry's active id and the definition's row index, which are two
  // different ids.
  const std::string ids = "(active id: " + std::to_string(entry->GetActiveId()) +
                          ", data id: " + std::to_string(lift.GetId().GetIndex()) + ")";
  // Line order is header, sprite line, one line per owner, state flags, graphics memory and type;
  // the memory is 0 because no frame has been given a texture.
  EXPECT_EQ(Utf8(lines), (std::vector<std::string>{
                             "Animation \"Lift\" " + ids,
                             "Sprite-index: 3/15, loop: 2/3",
                             "Owner: Crane (id: " + std::to_string(crane.GetId().GetIndex()) + ", table: Objects)",
                             "Owner: Cursor",
                             "active: true, stopped: false, preloaded: false",
                             "Animation size in graphics memory: 0 bytes",
                             "Animation type: object animation",
                         }));

  // Endless and not started yet: an invalid index.
  TKesObjRef idle = world.Animation(crane, TGameXML::ObjectAnimations, "Idle", 2, 100, 0);
  // Preloading alone creates an entry that FindRunningAnimation finds, but it stays inactive and
  // stopped, and no frame has been shown, so its index is printed as invalid; 0 loops prints as
  // endless.
  TGAnimation::PreloadAnimation(idle);
  lines.clear();
  TGAnimation::GetAnimationDetails(TGAnimation::FindRunningAnimation(idle), lines);
  // The preloaded entry has no owners, so the state line comes right after the sprite line.
  auto it = std::next(lines.begin());
  EXPECT_EQ(ToUtf8(*it), "Sprite-index: invalid, endless loop");
  EXPECT_EQ(ToUtf8(*std::next(it)), "active: false, stopped: true, preloaded: true");
  TGAnimation::ClearRunningAnimations();  // tells the owners while they still exist
}

// Below 10000 bytes the size is printed in bytes; above that it is divided by 1024 and truncated,
// so 10000 gives 9 KB and 9999999 gives 9765 KB; from 10000000 on it is divided by 1048576, giving
// 9 MB for 10000000 and exactly 10 MB for 10485760.
TEST_F(AnimationConsoleTest, MemorySizesSwitchUnitsAtTenThousandAndTenMillionBytes) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 bytes"},      {9999, "9999 bytes"},       {10000, "9 KB"},
      {9999999, "9765 KB"}, {10000000, "9 MB"}, {10485760, "10 MB"},
  };
  // The byte count is streamed into each failure so the failing case can be told apart.
  for (const auto& [bytes, text] : cases) EXPECT_EQ(TGAnimation::FormatMemorySize(bytes), text) << bytes;
}

// The type line depends on the kind of row that owns the definition and on the field the
// definition sits in: crane and item share ObjectAnimations but print different types.
TEST_F(AnimationConsoleTest, AnimationTypesFollowTheOwnerOfTheDefinition) {
  TKesObjRef character = world.Character("Wren");
  TKesObjRef outfit = world.database.CreateObject(eOutfits, character, TGameXML::CharacterOutfits);
  TKesObjRef item = world.Item("Key");
  TKesObjRef cursor = world.database.CreateObject(eCursors, world.Game(), TGameXML::GameCursors);
  TKesObjRef button = world.CommandButton(world.Interface("Verbs"), "Look");
  struct Case {
    TKesObjRef owner;
    TFieldId field;
    const char* type;
  };
  const Case cases[] = {
      {crane, TGameXML::ObjectAnimations, "object animation"},
      {item, TGameXML::ObjectAnimations, "item animation"},
      {outfit, TGameXML::OutfitWalkAnimations, "walk animation"},
      {outfit, TGameXML::OutfitTalkAnimations, "talk animation"},
      {outfit, TGameXML::OutfitCharacterAnimations, "character animation"},
      {outfit, TGameXML::OutfitRandomAnimations, "random animation"},
      {outfit, TGameXML::OutfitStandingAnimations, "standing animation"},
      {cursor, TGameXML::CursorActiveAnimation, "cursor animation"},
      {button, TGameXML::ButtonAnimations, "button animation"},
  };
  // The counter gives every definition a name of its own: A0, A1 and so on.
  int n = 0;
  for (const Case& c : cases) {
    TKesObjRef animation = world.Animation(c.owner, c.field, ("A" + std::to_string(n++)).c_str(), 1, 100, 0);
    // A null owner is accepted, and every case must still produce an entry.
    TGAnimation* entry = TGAnimation::StartAnimation(animation, nullptr, false, 100.0f);
    ASSERT_NE(entry, nullptr) << c.type;
    std::list<std::wstring> lines;
    TGAnimation::GetAnimationDetails(entry, lines);
    // The type line is the last detail line.
    EXPECT_EQ(ToUtf8(lines.back()), std::string("Animation type: ") + c.type);
  }
}

TEST_F(AnimationConsoleTest, ListingViewerAndLookups) {
  std::list<std::wstring> lines;
  // With nothing running, the listing is that single line and no header.
  TGAnimation::PrintRunningAnimations(lines, false);
  EXPECT_EQ(Utf8(lines), (std::vector<std::string>{"No Animations Running"}));

  TKesObjRef lift = world.Animation(crane, TGameXML::ObjectAnimations, "Lift", 2, 100, 0);
  TKesObjRef swing = world.Animation(crane, TGameXML::ObjectAnimations, "Swing", 2, 100, 0);
  TKesObjRef cursor = world.database.CreateObject(eCursors, world.Game(), TGameXML::GameCursors);
  TKesObjRef pointer = world.Animation(cursor, TGameXML::CursorActiveAnimation, "Pointer", 2, 100, 0);
  // One animation is started and two are only preloaded, one of them the cursor's, so the listing
  // sees three entries.
  TGAnimation::StartAnimation(lift, nullptr, false, 100.0f);
  TGAnimation::PreloadAnimation(swing);
  TGAnimation::PreloadAnimation(pointer);
  lines.clear();
  TGAnimation::PrintRunningAnimations(lines, false);
  EXPECT_EQ(ToUtf8(lines.front()), "Running Animations:");
  // The count is one header plus, for each of the three entries, five detail lines and a blank
  // line.
  EXPECT_EQ(lines.size(), 1u + 3 * (5 + 1)) << "five detail lines (no owners) and an empty line each";
  lines.clear();
  TGAnimation::PrintRunningAnimations(lines, true);  // preloaded, without the cursor's
  // Only Swing is left after the filter, giving one header, its five lines and the closing blank
  // line.
  ASSERT_EQ(lines.size(), 1u + 5 + 1);
  // A rfind at position 0 is a prefix test, so this checks that the first entry after the header
  // is Swing's.
  EXPECT_EQ(ToUtf8(*std::next(lines.begin())).rfind("Animation \"Swing\"", 0), 0u);
  EXPECT_TRUE(lines.back().empty());

  lines.clear();
  TPoint position{10, 20};
  // Index 3 is past the three entries: the viewer writes one line and leaves the position
  // untouched.
  TGAnimation::DrawAnimationDetails(3, position, 0x000000u, 0.5f, lines, true);
  EXPECT_EQ(Utf8(lines), (std::vector<std::string>{"Invalid Animation"}));
  EXPECT_EQ(position, (TPoint{10, 20}));
  lines.clear();
  TGAnimation::DrawAnimationDetails(0, position, 0x000000u, 0.5f, lines, true);
  EXPECT_EQ(lines.size(), 5u);
  // A valid entry writes its five lines and moves the position down by 256, the viewer's square
  // height.
  EXPECT_EQ(position, (TPoint{10, 20 + 256}));

  EXPECT_EQ(TGAnimation::GetRunningAnimationCount(), 3);
  // The vector starts with one invalid ref, so a size of 3 afterwards shows that
  // GetRunningAnimations replaces the contents instead of appending.
  std::vector<TKesObjRef> all{TKesObjRef()};
  TGAnimation::GetRunningAnimations(all);
  ASSERT_EQ(all.size(), 3u);
  // Entries come back in the order they were started or preloaded, and each is an active row
  // linked to its definition through AnimationSavedObject.
  EXPECT_EQ(all[0].GetLink(TGameXML::AnimationSavedObject), lift);
  // Lookup by id takes the definition's row index and returns the active row, not the definition.
  EXPECT_EQ(TGAnimation::FindRunningAnimationById(swing.GetId().GetIndex()), all[1]);
  EXPECT_EQ(TGAnimation::FindRunningAnimationByName("Pointer"), all[2]);
  EXPECT_TRUE(TGAnimation::FindRunningAnimationByName("Nothing").IsInvalid());
  EXPECT_TRUE(TGAnimation::FindRunningAnimationById(9999).IsInvalid());
  EXPECT_EQ(TGAnimation::GetTotalGraphicsMemory(), 0) << "no frame has a texture without a renderer";
}

TEST_F(AnimationConsoleTest, ConsoleLookupsOfDefinitions) {
  TKesObjRef character = world.Character("Wren");
  TKesObjRef work = world.database.CreateObject(eOutfits, character, TGameXML::CharacterOutfits);
  TKesObjRef best = world.database.CreateObject(eOutfits, character, TGameXML::CharacterOutfits);
  TKesObjRef walk = world.Animation(work, TGameXML::OutfitWalkAnimations, "Wave", 1);
  TKesObjRef standing = world.Animation(work, TGameXML::OutfitStandingAnimations, "Wave", 1);
  TKesObjRef own = world.Animation(work, TGameXML::OutfitCharacterAnimations, "Jump", 1);
  TKesObjRef later = world.Animation(best, TGameXML::OutfitTalkAnimations, "Talk", 1);
  // Both Wave definitions are in the same outfit; the standing one is returned although the walk
  // one was created first.
  EXPECT_EQ(TGAnimation::FindCharacterAnimation(character, "Wave"), standing) << "standing before walk";
  // Talk is only found in the second outfit, so the search goes past the first outfit.
  EXPECT_EQ(TGAnimation::FindCharacterAnimation(character, "Talk"), later);
  EXPECT_TRUE(TGAnimation::FindCharacterAnimation(character, "Jump").IsInvalid())
      << "character animations are not searched";
  // An invalid character gives an invalid ref.
  EXPECT_TRUE(TGAnimation::FindCharacterAnimation(TKesObjRef(), "Wave").IsInvalid());
  (void)walk;
  (void)own;

  TKesObjRef gulls = world.Object(harbour, "Gulls");
  TKesObjRef lift = world.Animation(crane, TGameXML::ObjectAnimations, "Lift", 1);
  TKesObjRef fly = world.Animation(gulls, TGameXML::ObjectAnimations, "Fly", 1);
  EXPECT_EQ(TGAnimation::FindObjectAnimation(harbour, "Crane", "Lift"), lift);
  // Fly exists, but on Gulls, so the lookup is limited to the named object.
  EXPECT_TRUE(TGAnimation::FindObjectAnimation(harbour, "Crane", "Fly").IsInvalid());
  // Without an object name, every object in the scene is searched.
  EXPECT_EQ(TGAnimation::FindAnyObjectAnimation(harbour, "Fly"), fly);
  EXPECT_TRUE(TGAnimation::FindAnyObjectAnimation(harbour, "Swim").IsInvalid());
}

}  // namespace

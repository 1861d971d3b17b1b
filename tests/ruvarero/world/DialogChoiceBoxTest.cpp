// The dialog choice box in the headless world: which parts it offers and how their texts become
// lines, hover and highlight, scrolling by arrow and wheel, and the dialog action that a chosen
// part builds (chosen text, answer, the part's actions, the continuation).
#include "ruvarero/world/DialogChoiceBox.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kscommon/FontManager.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "ruvarero/actions/Action.h"
#include "tests/kscommon/FontTestSupport.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace {

// Each test gets a fresh fixture: a bitmap font named "lines" with 10 x 20 letter cells, the hero
// as current character whose dialog area is {10, 400, 200, 70} with 5 pixels between lines, and
// the host who owns the dialogs. With line height 20 and spacing 5, lines fall at y 400, 425 and
// 450, and the area's bottom row is 469.
class DialogChoiceBoxTest : public ::testing::Test {
 protected:
  DialogChoiceBoxTest() {
    font = h.database.CreateObject(eFonts, h.Game(), TGameXML::GameFontLinks);
    font.SetName(TUtf8String("lines"));
    // Every letter a to z gets a cell 10 wide and 20 high, so a line measures ten pixels per
    // character: "short" is 50 wide.
    fonttest::SetBitmapLetters(font, L"abcdefghijklmnopqrstuvwxyz", 10, 20);
    fonts.LoadFonts(std::vector<TKesObjRef>{font});
    // The box measures and draws through the control's font manager; a test that installs its own
    // manager must point this back at the fixture's before its own manager goes away.
    h.control.fonts = &fonts;

    hero = h.Character("hero");
    // The active and inactive dialog fonts are the same font here, so line widths stay the same
    // when a part is hovered.
    hero.AddLink(TGameXML::CharacterActiveDialogFont, font, TLinkNotify::kQuiet);
    hero.AddLink(TGameXML::CharacterInactiveDialogFont, font, TLinkNotify::kQuiet);
    hero.SetRect(TGameXML::CharacterDialogArea, TRect{10, 400, 200, 70}, TWriteMode::kSilent);
    hero.SetInt(TGameXML::CharacterDialogVerticalSpace, 5, TWriteMode::kSilent);
    h.control.currentCharacterData = hero;
    host = h.Character("host");
    h.clock.Advance(1000);  // the box's wheel timer starts with the box
  }

  TKesObjRef Text(const std::string& said) {
    // A text without an owner or field, named after what it says so that a failing check shows it
    // readably.
    TKesObjRef text = h.database.CreateObject(eTexts, TKesObjRef(), -1);
    text.SetName(TUtf8String(said.c_str()));
    SetText(text, said);
    return text;
  }

  void SetText(TKesObjRef& text, const std::string& said) {
    // The standard language is identified by the index of the game's standard-language link; the
    // text gets exactly one item under that index, with an empty second string.
    const int language = h.Game().GetLink(TGameXML::GameStandardLanguage).GetId().GetIndex();
    text.SetTextList(TGameXML::TextTextLanguages, {TTextItem{TUtf8String(said.c_str()), TUtf8String(""), language}},
                     TWriteMode::kSilent);
  }

  TKesObjRef Dialog(const TKesObjRef& owner, TFieldId field, const char* name) {
    // The owner and field decide the dialog's place: a character's CharacterDialogs makes a
    // top-level dialog, a part's DialogPartNextDialog makes the dialog that part leads to.
    TKesObjRef dialog = h.database.CreateObject(eDialogs, owner, field);
    dialog.SetName(TUtf8String(name));
    return dialog;
  }

  // An available part saying `said`, answered by `answer` when given, returning as `back`.
  TKesObjRef Part(const TKesObjRef& dialog, const std::string& said, const std::string& answer = std::string(),
                  int back = eDialogReturnToSame) {
    TKesObjRef part = h.database.CreateObject(eDialogParts, dialog, TGameXML::DialogDialogParts);
    part.SetName(TUtf8String(said.c_str()));
    // Only available parts are offered, so every part starts available and tests switch it off
    // where they need it hidden.
    part.SetBool(TGameXML::DialogPartAvailable, true, TWriteMode::kSilent);
    part.AddLink(TGameXML::DialogPartText, Text(said), TLinkNotify::kQuiet);
    // Without an answer no answer text is linked, so the built action then has one text part
    // fewer.
    if (!answer.empty()) part.AddLink(TGameXML::DialogPartAnswerText, Text(answer), TLinkNotify::kQuiet);
    // The return kind defaults to eDialogReturnToSame, which brings the continuation back to this
    // dialog after the part's actions.
    part.SetInt(TGameXML::DialogPartReturn, back, TWriteMode::kSilent);
    return part;
  }

  // The hovered choice of the part whose first line is at `line`.
  void Choose(TDialogChoiceBox& box, size_t line) {
    // at() throws for a line index beyond the rects, failing the test instead of reading past the
    // list.
    const TRect& r = box.GetLineRects().at(line);
    // One pixel inside the rect's top-left corner lies within the line, which hovers its whole
    // part; SelectDialogPart then acts on what is hovered.
    box.UpdateHover(TPoint{r.x + 1, r.y + 1});
    box.SelectDialogPart();
  }

  // One part of the built dialog action: its command and its two links, which the tests compare.
  struct TBuiltPart {
    int command;
    TKesObjRef link;
    TKesObjRef altLink;
  };
  std::vector<TBuiltPart> DialogActionParts() {
    TObjectList list;
    // The box writes the action it builds into the game's GameDialogAction link; its parts are
    // read back in their sorted order.
    h.Game().GetLink(TGameXML::GameDialogAction).GetSortedLinks(TGameXML::ActionActionParts, list.objects);
    std::vector<TBuiltPart> parts;
    for (TKestruneObject* o : list.objects) {
      TKesObjRef part(o);
      parts.push_back({part.GetInt(TGameXML::ActionPartCommand), part.GetLink(TGameXML::ActionPartLink),
                       part.GetLink(TGameXML::ActionPartAltLink)});
    }
    return parts;
  }

  TWorldHarness h;
  TKesObjRef font;
  TFontManager fonts;
  TKesObjRef hero;
  TKesObjRef host;
};

// The first part's text is split at the <br/> into "a" and "b ", and everything from the "<p" tag
// on is left out. "hidden" is unavailable, "gated" depends on the false condition "open", and
// "negated" uses the same condition inverted, so only two parts are offered.
TEST_F(DialogChoiceBoxTest, OffersTheAvailablePartsUpToTheirPauseTag) {
  TKesObjRef dialog = Dialog(host, TGameXML::CharacterDialogs, "chat");
  Part(dialog, "a<br/>b <p x");
  TKesObjRef hidden = Part(dialog, "hidden");
  hidden.SetBool(TGameXML::DialogPartAvailable, false, TWriteMode::kSilent);
  TKesObjRef gated = Part(dialog, "gated");
  TKesObjRef condition = h.Condition("open", false);
  gated.AddLink(TGameXML::DialogPartCondition, condition, TLinkNotify::kQuiet);
  TKesObjRef negated = Part(dialog, "negated");
  negated.AddLink(TGameXML::DialogPartCondition, condition, TLinkNotify::kQuiet);
  negated.SetBool(TGameXML::DialogPartConditionNegate, true, TWriteMode::kSilent);

  TDialogChoiceBox box;
  EXPECT_TRUE(box.SetDialog(dialog));
  EXPECT_EQ(box.GetDialog(), dialog);
  EXPECT_EQ(box.GetLines(), (std::vector<std::wstring>{L"a", L"b ", L"negated"}));
  // Each line maps to the index of its part in GetParts(): both lines of the first part map to 0,
  // "negated" to 1.
  EXPECT_EQ(box.GetLineParts(), (std::vector<int>{0, 0, 1}));
  ASSERT_EQ(box.GetParts().size(), 2u);
  EXPECT_EQ(box.GetParts()[1], negated);
  ASSERT_EQ(box.GetLineRects().size(), 3u);
  EXPECT_EQ(box.GetLineRects()[0].y, 400);
  EXPECT_EQ(box.GetLineRects()[1].y, 425) << "line height 20 and spacing 5";
  EXPECT_EQ(box.GetLineRects()[1].x, 10);
  // A line's rect is as wide as its text, not as the area: "b " counts two 10-pixel cells, 20.
  EXPECT_EQ(box.GetLineRects()[1].width, 20);
  EXPECT_EQ(box.GetLineRects()[2].y, 450);
  EXPECT_FALSE(box.IsScrollUpShown());
  EXPECT_FALSE(box.IsScrollDownShown()) << "the last line ends at 469, the area at 469";

  // Clear empties the lines, the parts and the dialog, so the same box can be filled again.
  box.Clear();
  EXPECT_TRUE(box.GetLines().empty());
  EXPECT_TRUE(box.GetParts().empty());
  EXPECT_TRUE(box.GetDialog().IsInvalid());
  EXPECT_FALSE(box.SetDialog(TKesObjRef()));
  EXPECT_TRUE(box.GetLines().empty()) << "an invalid dialog leaves the box empty";
}

TEST_F(DialogChoiceBoxTest, WithoutADialogAreaTheWholeScreenIsUsed) {
  // A zero width with y -1 counts as no area, so the box takes the whole 640 x 480 screen and its
  // first line starts at y 0.
  hero.SetRect(TGameXML::CharacterDialogArea, TRect{0, -1, 0, 0}, TWriteMode::kSilent);
  TKesObjRef dialog = Dialog(host, TGameXML::CharacterDialogs, "chat");
  Part(dialog, "hi");
  TDialogChoiceBox box;
  box.SetDialog(dialog);
  EXPECT_EQ(box.GetArea().width, 640);
  EXPECT_EQ(box.GetArea().height, 480);
  EXPECT_EQ(box.GetLineRects().at(0).y, 0);
}

TEST_F(DialogChoiceBoxTest, AWrappedPartIsHoveredAsAWholeAndOnlyInsideTheArea) {
  hero.SetRect(TGameXML::CharacterDialogArea, TRect{10, 400, 200, 60}, TWriteMode::kSilent);  // bottom row 459
  TKesObjRef dialog = Dialog(host, TGameXML::CharacterDialogs, "chat");
  Part(dialog, "short");
  Part(dialog, "one two three four five six seven eight nine ten");  // 480 pixels: wrapped at 200
  TDialogChoiceBox box;
  box.SetDialog(dialog);
  ASSERT_GE(box.GetLines().size(), 4u);
  for (size_t i = 1; i < box.GetLines().size(); ++i) {
    EXPECT_EQ(box.GetLineParts()[i], 1) << i;
    int w = 0, h = 0;
    fonts.GetTextSize(box.GetLines()[i], w, h);
    EXPECT_LE(w, 200) << "wrapped to the area's width";
  }
  EXPECT_TRUE(box.IsScrollDownShown());

  box.UpdateHover(TPoint{12, 427});  // the second line: the long part's first
  EXPECT_EQ(box.GetHoveredPart(), 1);
  EXPECT_TRUE(box.HasSelection());
  // y 402 lies in the first line, 400 to 419, which belongs to part 0.
  box.UpdateHover(TPoint{12, 402});
  EXPECT_EQ(box.GetHoveredPart(), 0);
  // x 300 is past the area's right edge at 209, so nothing is hovered even on a line's row.
  box.UpdateHover(TPoint{300, 402});
  EXPECT_FALSE(box.HasSelection()) << "right of the area";
  // The third line (450..469) reaches below the area: it can not be hovered.
  ASSERT_EQ(box.GetLineRects()[2].y, 450);
  // y 455 falls inside the third line's rect, but only a line lying wholly inside the area can be
  // hovered.
  box.UpdateHover(TPoint{12, 455});
  EXPECT_FALSE(box.HasSelection());
  // Scrolled by one line, the third line lies inside and can be hovered.
  h.clock.Advance(500);
  box.OnMouseWheel(kDialogMouseWheelDown);
  // After one step every line is 25 higher: the third line lies at 425 to 444, inside the area,
  // and 430 hits it.
  box.UpdateHover(TPoint{12, 430});
  EXPECT_EQ(box.GetHoveredPart(), 1);
  // y 380 lies within the first line, now 375 to 394, but above the area's top at 400.
  box.UpdateHover(TPoint{12, 380});
  EXPECT_FALSE(box.HasSelection()) << "the first line went above the area";
}

TEST_F(DialogChoiceBoxTest, TheWheelScrollsAtMostOncePer450Milliseconds) {
  TKesObjRef dialog = Dialog(host, TGameXML::CharacterDialogs, "chat");
  // Five one-line parts reach down to y 500, far below the bottom row 469, so the down arrow
  // shows.
  for (const char* said : {"one", "two", "three", "four", "five"}) Part(dialog, said);
  TDialogChoiceBox box;
  h.clock.Advance(500);
  box.SetDialog(dialog);
  EXPECT_TRUE(box.IsScrollDownShown());
  EXPECT_FALSE(box.IsScrollUpShown());
  const int firstY = box.GetLineRects()[0].y;

  box.OnMouseWheel(kDialogMouseWheelDown);
  EXPECT_EQ(box.GetFirstVisibleLine(), 1);
  EXPECT_EQ(box.GetLineRects()[0].y, firstY - 25) << "up by the line's height and the spacing";
  EXPECT_EQ(box.GetLineRects()[1].y, 400);
  EXPECT_TRUE(box.IsScrollUpShown());
  h.clock.Advance(200);
  box.OnMouseWheel(kDialogMouseWheelDown);
  EXPECT_EQ(box.GetFirstVisibleLine(), 1) << "a second step within 450 ms";
  // 650 ms after the accepted step, the next step goes through.
  h.clock.Advance(450);
  box.OnMouseWheel(kDialogMouseWheelDown);
  EXPECT_EQ(box.GetFirstVisibleLine(), 2);
  EXPECT_FALSE(box.IsScrollDownShown()) << "the last line is shown";

  // Back up by the arrow: the hover test is cleared, the wheel's hover flag decides.
  h.clock.Advance(450);
  box.UpdateHover(TPoint{-100, -100});
  box.OnMouseWheel(kDialogMouseWheelUp);
  EXPECT_EQ(box.GetFirstVisibleLine(), 1);
  EXPECT_EQ(box.GetLineRects()[0].y, firstY - 25);
  // Refilling starts at the top again.
  box.SetDialog(dialog);
  EXPECT_EQ(box.GetFirstVisibleLine(), 0);
  EXPECT_EQ(box.GetLineRects()[0].y, firstY);
}

// "give me the key" is answered by "here you are"; its own action has parts with commands 7 and 8,
// its linked action one with 9, and its next dialog "more" offers one part. Choosing it builds six
// parts in that order.
TEST_F(DialogChoiceBoxTest, AChosenPartBuildsTheDialogAction) {
  TKesObjRef dialog = Dialog(host, TGameXML::CharacterDialogs, "chat");
  TKesObjRef part = Part(dialog, "give me the key", "here you are");
  TKesObjRef own = h.Action("own", {{7}, {8}});
  TKesObjRef linked = h.Action("linked", {{9}});
  part.AddLink(TGameXML::DialogPartAction, own, TLinkNotify::kQuiet);
  part.AddLink(TGameXML::DialogPartLinkedAction, linked, TLinkNotify::kQuiet);
  // The next dialog hangs on the part's DialogPartNextDialog field; its available part "thanks"
  // gives the continuation a dialog it can start.
  TKesObjRef next = Dialog(part, TGameXML::DialogPartNextDialog, "more");
  Part(next, "thanks");

  TDialogChoiceBox box;
  box.SetDialog(dialog);
  Choose(box, 0);
  const std::vector<TBuiltPart> built = DialogActionParts();
  ASSERT_EQ(built.size(), 6u);
  EXPECT_EQ(built[0].command, 23);
  EXPECT_EQ(built[0].link, part.GetLink(TGameXML::DialogPartText)) << "first the chosen text";
  EXPECT_EQ(built[0].altLink, hero) << "said by the current character";
  EXPECT_EQ(built[1].command, 23);
  EXPECT_EQ(built[1].link, part.GetLink(TGameXML::DialogPartAnswerText)) << "then the answer";
  EXPECT_EQ(built[1].altLink, host) << "said by the dialog's owner";
  EXPECT_EQ(built[2].command, 7);
  EXPECT_EQ(built[3].command, 8);
  EXPECT_EQ(built[4].command, 9) << "the part's action, then its linked action";
  EXPECT_EQ(built[5].command, 13);
  EXPECT_EQ(built[5].link, next) << "and the next dialog";
  // The built action is started as the only running action, and the control's last recorded call
  // is EndDialog.
  ASSERT_EQ(TGAction::GetRunningActionList().size(), 1u);
  EXPECT_EQ(TGAction::GetAction(TGAction::GetRunningActionList().front()),
            h.Game().GetLink(TGameXML::GameDialogAction));
  EXPECT_EQ(h.control.calls.back(), "EndDialog");
  EXPECT_EQ(own.GetListCount(TGameXML::ActionActionParts), 2) << "the parts were copied, not moved";

  // The alternative text is said instead, and the action is rebuilt from nothing.
  TGAction::ClearRunningActions();
  // With DialogPartUseAltText set, the alternative text takes the chosen text's place; clearing
  // the own action drops commands 7 and 8, leaving the alternative text, the answer, 9 and 13:
  // four parts.
  part.AddLink(TGameXML::DialogPartAltText, Text("the key, please"), TLinkNotify::kQuiet);
  part.SetBool(TGameXML::DialogPartUseAltText, true, TWriteMode::kSilent);
  part.ClearLink(TGameXML::DialogPartAction, TLinkNotify::kQuiet);
  box.SetDialog(dialog);
  Choose(box, 0);
  const std::vector<TBuiltPart> again = DialogActionParts();
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(again[0].link, part.GetLink(TGameXML::DialogPartAltText));
  EXPECT_EQ(again[2].command, 9);
  EXPECT_EQ(again[3].command, 13);
}

// DialogPartRemove makes the chosen part unavailable, so the refilled box offers only "always".
TEST_F(DialogChoiceBoxTest, ARemovedPartIsNotOfferedAgain) {
  TKesObjRef dialog = Dialog(host, TGameXML::CharacterDialogs, "chat");
  TKesObjRef once = Part(dialog, "once");
  once.SetBool(TGameXML::DialogPartRemove, true, TWriteMode::kSilent);
  Part(dialog, "always");
  TDialogChoiceBox box;
  box.SetDialog(dialog);
  ASSERT_EQ(box.GetLines().size(), 2u);
  Choose(box, 0);
  EXPECT_FALSE(once.GetBool(TGameXML::DialogPartAvailable));
  box.SetDialog(dialog);
  EXPECT_EQ(box.GetLines(), std::vector<std::wstring>{L"always"});
  const std::vector<TBuiltPart> built = DialogActionParts();
  ASSERT_FALSE(built.empty());
  EXPECT_EQ(built.back().command, 13);
  EXPECT_EQ(built.back().link, dialog) << "back to the same dialog, which still offers a part";
}

// Each case builds a fresh chain in the same database: the host's "chat" offers "ask", whose next
// dialog "sub" holds the chosen part "pick", unless fromSub is false, when "pick" sits in "chat"
// itself.
TEST_F(DialogChoiceBoxTest, TheContinuationFollowsTheReturnKind) {
  // chat (of the host) -> part "ask" -> sub-dialog "sub" with the part that is chosen.
  struct Case {
    const char* name;
    bool fromSub;          // choose in the sub-dialog rather than the top-level one
    int back;              // DialogPartReturn of the chosen part
    bool removeChosen;     // the chosen part is the last available part of its dialog
    bool upperAvailable;   // the top-level dialog still offers a part
    bool emptyNext;        // the chosen part names a next dialog without available parts
    const char* expected;  // the dialog that the continuation starts, "" for none
  } cases[] = {
      {"upper from a top-level dialog ends it", false, eDialogReturnToUpper, false, true, false, ""},
      {"upper from a sub-dialog", true, eDialogReturnToUpper, false, true, false, "chat"},
      {"upper without an available part ends it", true, eDialogReturnToUpper, false, false, false, ""},
      {"same", true, eDialogReturnToSame, false, true, false, "sub"},
      {"same, now empty, goes up", true, eDialogReturnToSame, true, true, false, "chat"},
      {"same, now empty, nothing above", true, eDialogReturnToSame, true, false, false, ""},
      {"end", true, eDialogReturnToEnd, false, true, false, ""},
      {"an empty next dialog: the return kind decides", true, eDialogReturnToSame, false, true, true, "sub"},
      {"unknown return kind", true, 7, false, true, false, ""},
  };
  for (const Case& c : cases) {
    TKesObjRef chat = Dialog(host, TGameXML::CharacterDialogs, "chat");
    TKesObjRef ask = Part(chat, "ask");
    // upperAvailable switches "ask", so "chat" offers no other part when it is false.
    ask.SetBool(TGameXML::DialogPartAvailable, c.upperAvailable, TWriteMode::kSilent);
    TKesObjRef sub = Dialog(ask, TGameXML::DialogPartNextDialog, "sub");
    TKesObjRef chosen = Part(c.fromSub ? sub : chat, "pick", "", c.back);
    chosen.SetBool(TGameXML::DialogPartRemove, c.removeChosen, TWriteMode::kSilent);
    // "other" keeps "sub" offering a part after the choice; with removeChosen, "pick" is its only
    // part and removing it empties "sub".
    if (c.fromSub && !c.removeChosen) Part(sub, "other");
    if (c.emptyNext) {
      // The empty next dialog's only part is unavailable, so the continuation falls back to the
      // return kind: "sub" again in that case.
      TKesObjRef empty = Dialog(chosen, TGameXML::DialogPartNextDialog, "empty");
      Part(empty, "gone").SetBool(TGameXML::DialogPartAvailable, false, TWriteMode::kSilent);
    }
    TDialogChoiceBox box;
    box.SetDialog(c.fromSub ? sub : chat);
    Choose(box, c.fromSub ? 0 : (c.upperAvailable ? 1 : 0));
    const std::vector<TBuiltPart> built = DialogActionParts();
    ASSERT_FALSE(built.empty()) << c.name;
    // The continuation is read from the last built part when its command is 13; any other last
    // part means no dialog was started, compared as "".
    const std::string started =
        built.back().command == 13 ? std::string(built.back().link.GetName().View()) : std::string();
    EXPECT_EQ(started, c.expected) << c.name;
    // Clearing the running actions keeps each case's started action apart from the next case's.
    TGAction::ClearRunningActions();
  }
}

// With its only part unavailable the box has no lines, so the click at a line's place hovers
// nothing and no action is built or started.
TEST_F(DialogChoiceBoxTest, ClicksWithoutAHoveredPartDoNothing) {
  TKesObjRef dialog = Dialog(host, TGameXML::CharacterDialogs, "chat");
  Part(dialog, "hello").SetBool(TGameXML::DialogPartAvailable, false, TWriteMode::kSilent);
  TDialogChoiceBox box;
  box.SetDialog(dialog);
  EXPECT_TRUE(box.GetLines().empty());
  box.UpdateHover(TPoint{12, 402});
  box.SelectDialogPart();
  EXPECT_TRUE(TGAction::GetRunningActionList().empty());
  EXPECT_TRUE(h.Game().GetLink(TGameXML::GameDialogAction).IsInvalid());
}

TEST_F(DialogChoiceBoxTest, TheHoveredPartIsDrawnActiveAndTheArrowsByTheirHover) {
  TRecordingRenderer renderer;  // outlives the fonts and the box, which release their textures there
  // A font picture of 29 x 21 pixels holds three letter cells of 9 x 20; the active font is the
  // same font, linked, in red.
  TKesObjRef plain = h.database.CreateObject(eFonts, h.Game(), TGameXML::GameFontLinks);
  fonttest::SetBitmapLetters(plain, L"abc", 9, 20);
  TSprite letters;
  letters.SetPath(TUtf8String(TestDataPath("pictures/png_rgb24.png").c_str()));
  plain.SetSprite(TGameXML::FontSprite, letters, TWriteMode::kSilent);
  TKesObjRef red = h.database.CreateObject(eFonts, h.Game(), TGameXML::GameFontLinks);
  red.AddLink(TGameXML::FontFont, plain, TLinkNotify::kQuiet);
  // The red font draws through the plain font's picture, tinted 0xFF0000, so the test tells active
  // lines by their colour.
  red.SetInt(TGameXML::FontColor, 0xFF0000, TWriteMode::kSilent);
  TFontManager own;
  own.LoadFonts(std::vector<TKesObjRef>{plain, red});
  h.control.fonts = &own;
  hero.AddLink(TGameXML::CharacterActiveDialogFont, red, TLinkNotify::kQuiet);
  hero.AddLink(TGameXML::CharacterInactiveDialogFont, plain, TLinkNotify::kQuiet);
  // A 40-pixel-wide area: "ab" fits at 18, while "abc abc" at 63 wraps into two "abc" lines of 27.
  hero.SetRect(TGameXML::CharacterDialogArea, TRect{10, 400, 40, 70}, TWriteMode::kSilent);
  // Each arrow reuses the letter picture placed at y 300, the active scroll-down form at x 300 and
  // the inactive one at 350, so a draw's x shows which form was used.
  auto arrow = [&](TFieldId field, int x) {
    TSprite sprite = letters;
    sprite.SetPosition(TPoint{x, 300}, -1);
    hero.SetSprite(field, sprite, TWriteMode::kSilent);
  };
  arrow(TGameXML::CharacterDialogActiveScrollDown, 300);
  arrow(TGameXML::CharacterDialogInactiveScrollDown, 350);

  TKesObjRef dialog = Dialog(host, TGameXML::CharacterDialogs, "chat");
  Part(dialog, "ab");       // 400
  Part(dialog, "abc abc");  // wrapped at 40 pixels: 425 and 450
  Part(dialog, "c");        // 475: below the area
  TDialogChoiceBox box;
  box.SetDialog(dialog);
  ASSERT_EQ(box.GetLines(), (std::vector<std::wstring>{L"ab", L"abc", L"abc", L"c"}));
  ASSERT_TRUE(box.IsScrollDownShown());

  // Collects the colours drawn on one row, masked to RGB so alpha does not count; rows are whole
  // numbers, so the float comparison is exact.
  auto colourOfRow = [&](float y) {
    std::set<uint32_t> colours;
    for (const auto& draw : renderer.draws)
      if (draw.dest.y == y) colours.insert(draw.colour & 0xFFFFFFu);
    return colours;
  };
  // y 430 falls in the second line, 425 to 444, which belongs to the wrapped part.
  box.UpdateHover(TPoint{12, 430});
  box.Draw();
  EXPECT_EQ(colourOfRow(400.0f), std::set<uint32_t>{0xFFFFFFu});
  EXPECT_EQ(colourOfRow(425.0f), std::set<uint32_t>{0xFF0000u}) << "both lines of the hovered part are active";
  EXPECT_EQ(colourOfRow(450.0f), std::set<uint32_t>{0xFF0000u});
  EXPECT_TRUE(colourOfRow(475.0f).empty()) << "a line below the area is not drawn";
  EXPECT_EQ(colourOfRow(300.0f).size(), 1u) << "the scroll-down arrow";
  ASSERT_FALSE(renderer.draws.empty());
  // The arrow is drawn after the lines, so the last draw is the arrow.
  EXPECT_EQ(renderer.draws.back().dest.x, 350.0f) << "in its inactive form";

  renderer.draws.clear();
  // The point 305, 305 lies inside the active arrow's picture at 300, 300; hovering an arrow
  // leaves no part selected.
  box.UpdateHover(TPoint{305, 305});
  EXPECT_TRUE(box.IsScrollDownHovered());
  EXPECT_FALSE(box.HasSelection());
  box.Draw();
  EXPECT_EQ(renderer.draws.back().dest.x, 300.0f) << "the hovered arrow in its active form";
  box.SelectDialogPart();
  EXPECT_EQ(box.GetFirstVisibleLine(), 1) << "a click on the arrow scrolls";
  EXPECT_EQ(box.GetLineRects()[3].y, 450);
  // The box is cleared and the fixture's fonts restored before own goes out of scope; the
  // renderer, declared first, is destroyed last.
  box.Clear();
  h.control.fonts = &fonts;
}

}  // namespace

// Value slots: defaults, resets, comparison, text forms, attribute parsing and missing slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "TestSchema.h"
#include "baselib/Log.h"
#include "baselib/XmlCommon.h"
#include "datastruct/FieldValue.h"

namespace {

// A properly aligned buffer holding one slot of the given code.
struct TSlot {
  // Builds a default value of the given type code in the buffer, and the destructor tears it down
  // with the same code, so code must never change between the two.
  explicit TSlot(int code) : code(code) { ConstructValue(code, data); }
  ~TSlot() { DestroyValue(code, data, nullptr); }
  void* get() { return data; }
  int code;
  // Every type code tested here must fit in these 128 bytes and need no more than 16-byte
  // alignment, or construction overruns the buffer.
  alignas(16) unsigned char data[128];
};

// The field defaults to 129 and the link is not owned unless asked.
TLink MakeLink(int index, int table, TFieldId field = 129, bool owned = false) {
  return TLink(TObjectId(index, table), field, owned);
}

}  // namespace

TEST(FieldValueTest, CreationAndResetDefaults) {
  TSlot i(t_int), f(t_float), p(t_point), r(t_rect), b(t_bool), s(t_string), sp(t_sprite), l(t_link);
  EXPECT_EQ(GetRefInt(i.get()), -1);
  EXPECT_EQ(GetRefFloat(f.get()), -1.0f);
  EXPECT_EQ(GetRefPoint(p.get()), (TPoint{0, 0}));
  EXPECT_TRUE(IsSameRect(GetRefRect(r.get()), TRect{0, 0, 0, 0}));
  EXPECT_EQ(GetRefBool(b.get()), false);
  EXPECT_FALSE(GetRefString(s.get()).HasText());
  EXPECT_EQ(GetRefSprite(sp.get()).GetTransparency(), -1);
  EXPECT_TRUE(GetRefLink(l.get()).GetTarget().IsEmpty());

  GetRefInt(i.get()) = 5;
  GetRefPoint(p.get()) = TPoint{3, 4};
  GetRefRect(r.get()) = TRect{1, 2, 3, 4};
  GetRefString(s.get()) = "x";
  // Reset runs over every slot, including ones never written, to show that reset works on values
  // still at their creation defaults.
  for (TSlot* slot : {&i, &f, &p, &r, &b, &s, &sp, &l}) ResetValue(slot->code, slot->get());
  EXPECT_EQ(GetRefInt(i.get()), -1);
  // Reset defaults are not creation defaults: points and rects start at zeros but reset to -1 in
  // each part.
  EXPECT_EQ(GetRefPoint(p.get()), (TPoint{-1, -1}));
  EXPECT_TRUE(IsSameRect(GetRefRect(r.get()), TRect{-1, -1, -1, -1}));
  EXPECT_FALSE(GetRefString(s.get()).HasText());
}

TEST(FieldValueTest, TypeSizesAndAlignment) {
  // Code 5 is a gap inside the 0..18 range and 19 lies past it, so both report size 0, just like a
  // negative code.
  EXPECT_EQ(GetTypeSize(5), 0);
  EXPECT_EQ(GetTypeSize(19), 0);
  EXPECT_EQ(GetTypeSize(-1), 0);
  EXPECT_EQ(GetTypeSize(t_int), 4);
  EXPECT_EQ(GetTypeSize(t_bool), 1);
  for (int code = 0; code <= 18; ++code) {
    if (code == 5) continue;
    EXPECT_GT(GetTypeSize(code), 0) << code;
    // Each size is a whole multiple of its alignment, so slots of any type can sit back to back in
    // an array.
    EXPECT_EQ(GetTypeSize(code) % GetTypeAlignment(code), 0) << code;
  }
}

TEST(FieldValueTest, LinkListsCompareAsMultisets) {
  const TLink a = MakeLink(1, 1), b = MakeLink(2, 1);
  struct TCase {
    TLinkVector left, right;
    bool equal;
  } cases[] = {
      {{a, b}, {b, a}, true},
      {{a, a}, {a, b}, false},  // each entry answers for one entry only
      {{a, b}, {a, a}, false},
      {{a}, {a, a}, false},
      {{a, a}, {a, a}, true},
      {{}, {}, true},
  };
  for (const TCase& c : cases) {
    TSlot x(t_links), y(t_links);
    GetRefLinks(x.get()) = c.left;
    GetRefLinks(y.get()) = c.right;
    // Equal gives 0 and different gives -1; the left and right sizes in the message identify a
    // failing case.
    EXPECT_EQ(ValuesDiffer(t_links, x.get(), y.get()), c.equal ? 0 : -1) << c.left.size() << "/" << c.right.size();
  }
}

TEST(FieldValueTest, ComparisonRules) {
  TSlot x(t_texts), y(t_texts);
  EXPECT_EQ(ValuesDiffer(t_texts, x.get(), y.get()), -1);  // text lists always differ

  TSlot f1(t_float), f2(t_float);
  GetRefFloat(f1.get()) = std::numeric_limits<float>::quiet_NaN();
  GetRefFloat(f2.get()) = std::numeric_limits<float>::quiet_NaN();
  // NaN never equals itself, so two NaN floats differ.
  EXPECT_EQ(ValuesDiffer(t_float, f1.get(), f2.get()), -1);

  TSlot s1(t_string), s2(t_string);
  EXPECT_EQ(ValuesDiffer(t_string, s1.get(), s2.get()), 0);
  GetRefString(s1.get()) = "a";
  EXPECT_EQ(ValuesDiffer(t_string, s1.get(), s2.get()), -1);

  TSlot l1(t_link), l2(t_link);
  GetRefLink(l1.get()) = TLink(TObjectId(), 128, false);
  GetRefLink(l2.get()) = TLink(TObjectId(), 130, true);
  // Two unset links compare equal even though their field and owned flag differ.
  EXPECT_EQ(ValuesDiffer(t_link, l1.get(), l2.get()), 0);  // two unset links
  EXPECT_EQ(ValuesDiffer(5, l1.get(), l2.get()), -1);
  // An unknown code, whether the gap 5 or the out-of-range 42, reports the values as different.
  EXPECT_EQ(ValuesDiffer(42, l1.get(), l2.get()), -1);
}

TEST(FieldValueTest, ValueTexts) {
  TSlot r(t_rect), rs(t_rects), p(t_point), ps(t_points), is(t_ints), fs(t_floats), b(t_bool), f(t_float);
  GetRefRect(r.get()) = TRect{10, 20, 5, 1};
  GetRefVRect(rs.get()) = {TRect{10, 20, 5, 1}, TRect{0, 0, 1, 1}};
  GetRefPoint(p.get()) = TPoint{3, -4};
  GetRefVPoint(ps.get()) = {TPoint{1, 2}, DIVIDING_POINT};
  GetRefVInt(is.get()) = {1, -2, 3};
  GetRefVFloat(fs.get()) = {1.5f, 0.125f};
  GetRefFloat(f.get()) = 2.5f;
  // The last two rect values act as sizes: the end is start plus size minus one, so 10+5-1 gives
  // 14 and 20+1-1 gives 20.
  EXPECT_EQ(ValueToString(t_rect, r.get(), nullptr), L"10,20-14,20");
  EXPECT_EQ(ValueToString(t_rects, rs.get(), nullptr), L"(10,20)-(14,20), (0,0)-(0,0)");
  EXPECT_EQ(ValueToString(t_point, p.get(), nullptr), L"3,-4");
  // The dividing point prints as its raw coordinates.
  EXPECT_EQ(ValueToString(t_points, ps.get(), nullptr), L"(1,2), (-10000,-10000)");
  EXPECT_EQ(ValueToString(t_ints, is.get(), nullptr), L"1, -2, 3");
  // Floats in a list print with two decimals, so 0.125 becomes 0.12, while a single float prints
  // with six.
  EXPECT_EQ(ValueToString(t_floats, fs.get(), nullptr), L"1.50, 0.12");
  EXPECT_EQ(ValueToString(t_bool, b.get(), nullptr), L"false");
  EXPECT_EQ(ValueToString(t_float, f.get(), nullptr), L"2.500000");
  TSlot t(t_texts);
  EXPECT_EQ(ValueToString(t_texts, t.get(), nullptr), L"");
}

TEST(FieldValueTest, LinkTextsNameTheirTargets) {
  TTestDatabase db;
  TKesObjRef object = db.CreateObject(kObjects, db.GetGameObject(), fGameObjects);
  object.SetName("Door");
  TSlot l(t_link), ls(t_links);
  EXPECT_EQ(ValueToString(t_link, l.get(), &db), L"[empty]");
  GetRefLink(l.get()) = TLink(true);
  EXPECT_EQ(ValueToString(t_link, l.get(), &db), L"[any]");
  GetRefLink(l.get()) = TLink(object.GetId(), fSceneLink, false);
  EXPECT_EQ(ValueToString(t_link, l.get(), &db), L"Door");
  GetRefLink(l.get()) = TLink(TObjectId(99, kObjects), fSceneLink, false);
  // A link whose target cannot be found in the database prints as an empty string.
  EXPECT_EQ(ValueToString(t_link, l.get(), &db), L"");
  GetRefLinks(ls.get()) = {TLink(object.GetId(), fSceneLinks, false), TLink(), TLink(TObjectId(99, 1), 129, false)};
  // Each list entry ends with a newline; the entry with no target in the database adds nothing at
  // all, while the empty link still prints [empty].
  EXPECT_EQ(ValueToString(t_links, ls.get(), &db), L"Door\n[empty]\n");
}

TEST(FieldValueTest, ParseAttributeTexts) {
  struct TCase {
    const char* text;
    int expected;
  } ints[] = {{"-12", -12}, {"1x", 82}, {"0", 0}, {"", 0}, {"2147483647", 2147483647}};
  for (const TCase& c : ints) {
    TSlot s(t_int);
    ParseValueText(c.text, c.text + std::strlen(c.text), t_int, s.get());
    EXPECT_EQ(GetRefInt(s.get()), c.expected) << c.text;
  }
  // Far too many digits wrap instead of overflowing.
  {
    const char* text = "99999999999999999999999999";
    TSlot s(t_int);
    // The value is not checked here; the case only shows that the parse returns.
    ParseValueText(text, text + std::strlen(text), t_int, s.get());
  }

  TSlot path(t_path);
  const char* p = "a\\b\\c.png";
  ParseValueText(p, p + std::strlen(p), t_path, path.get());
  // Backslashes in a path are turned into forward slashes.
  EXPECT_STREQ(GetRefPath(path.get()).c_str(), "a/b/c.png");

  TSlot b(t_bool);
  for (const char* text : {"T", "t"}) {
    GetRefBool(b.get()) = false;
    ParseValueText(text, text + 1, t_bool, b.get());
    EXPECT_TRUE(GetRefBool(b.get())) << text;
  }
  const char* tf = "T ";
  // The flag is still true from the loop, so false here shows that only a lone T or t counts as
  // true and "T " is parsed as false.
  ParseValueText(tf, tf + 2, t_bool, b.get());
  EXPECT_FALSE(GetRefBool(b.get()));

  TSlot f(t_float);
  const char* ft = "1.25";
  ParseValueText(ft, ft + 4, t_float, f.get());
  EXPECT_EQ(GetRefFloat(f.get()), 1.25f);

  // Attribute text need not end with a zero.
  TSlot s(t_string);
  const char* st = "hello world";
  // Only the first five characters are passed in, so parsing must stop at the given end, not at a
  // zero.
  ParseValueText(st, st + 5, t_string, s.get());
  EXPECT_STREQ(GetRefString(s.get()).c_str(), "hello");
}

TEST(FieldValueTest, MissingSlotsGiveLoggedFallbacks) {
  TLogCapture cap;
  EXPECT_EQ(GetRefInt(nullptr), 0);
  GetRefInt(nullptr) = 55;  // written into the fallback only
  // Each call with a null slot hands back a fallback at its default, so the earlier write of 55 is
  // not seen.
  EXPECT_EQ(GetRefInt(nullptr), 0);
  GetRefString(nullptr) = "leak";
  EXPECT_FALSE(GetRefString(nullptr).HasText());
  EXPECT_TRUE(GetRefVInt(nullptr).empty());
  EXPECT_EQ(GetRefSprite(nullptr).GetPause(), -1);
  // Each fallback type logs its own message naming the kind of value.
  EXPECT_TRUE(cap.Contains(kLogMessage, "value for int is NULL"));
  EXPECT_TRUE(cap.Contains(kLogMessage, "value for string is NULL"));
  EXPECT_TRUE(cap.Contains(kLogMessage, "value for list is NULL"));
  EXPECT_TRUE(cap.Contains(kLogMessage, "value for sprite is NULL"));
}

TEST(FieldValueTest, AssignAndMemorySize) {
  TSlot s(t_string), other(t_string);
  EXPECT_EQ(GetValueMemorySize(t_string, s.get()), 0);
  GetRefString(other.get()) = "abc";
  AssignValue(t_string, s.get(), other.get());
  EXPECT_STREQ(GetRefString(s.get()).c_str(), "abc");
  // Three characters give 4, so the count includes one more than the text length.
  EXPECT_EQ(GetValueMemorySize(t_string, s.get()), 4);

  TSlot ints(t_ints);
  GetRefVInt(ints.get()) = {1, 2, 3};
  // Three ints give 12, four bytes each, matching the int size of 4.
  EXPECT_EQ(GetValueMemorySize(t_ints, ints.get()), 12);

  // Links are never assigned as values.
  TSlot l(t_link), src(t_link);
  GetRefLink(src.get()) = MakeLink(3, 1);
  AssignValue(t_link, l.get(), src.get());
  EXPECT_TRUE(GetRefLink(l.get()).GetTarget().IsEmpty());

  TSlot sp(t_sprite), spSrc(t_sprite);
  GetRefSprite(spSrc.get()).SetPath("a.png");
  GetRefSprite(spSrc.get()).SetName("n");
  AssignValue(t_sprite, sp.get(), spSrc.get());
  EXPECT_EQ(ValuesDiffer(t_sprite, sp.get(), spSrc.get()), 0);
  // The path "a.png" counts 5+1 and the name "n" counts 1+1.
  EXPECT_EQ(GetValueMemorySize(t_sprite, sp.get()), 6 + 2);
}

// The sprite value: defaults, copies, equality, setters and its script text.
#include <gtest/gtest.h>

#include "datastruct/Sprite.h"

// A default sprite prints its pause as 65535 while GetPause returns -1. An unset transparency
// prints as eTransparencyUndefined.
TEST(SpriteTest, DefaultLuaText) {
  TSprite s;
  EXPECT_EQ(s.ToLuaText(),
            L"{path='',position={x=0,y=0},transparency=eTransparencyUndefined,transpcolor=0,pause=65535}");
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetScale(), 100.0f);
  EXPECT_EQ(s.GetPause(), -1);
  EXPECT_EQ(s.GetTransparency(), -1);
}

TEST(SpriteTest, LuaTextForms) {
  // Backslashes in the path print as forward slashes, and 0xFF00FF prints as its decimal 16711935.
  TSprite s(std::filesystem::path("a\\b.png"));
  s.SetPosition(TPoint{3, -4}, -1.0f);
  s.SetTransparency(eTransparencyColorKey, 0xFF00FF);
  s.SetPause(250);
  EXPECT_EQ(s.ToLuaText(),
            L"{path='a/b.png',position={x=3,y=-4},transparency=eTransparencyColorKey,transpcolor=16711935,pause=250}");
  s.SetTransparency(0, 0);
  EXPECT_NE(s.ToLuaText().find(L"transparency=eTransparencyNone"), std::wstring::npos);
  s.SetTransparency(2, 0);
  EXPECT_NE(s.ToLuaText().find(L"transparency=eTransparencyAlpha"), std::wstring::npos);
  // Mode 7 has no name of its own, so it prints as undefined, the same as the default -1.
  s.SetTransparency(7, 0);
  EXPECT_NE(s.ToLuaText().find(L"transparency=eTransparencyUndefined"), std::wstring::npos);
  // An all-ones colour key prints as -1, the signed reading of its 32 bits.
  s.SetColorKey(0xFFFFFFFFu);
  EXPECT_NE(s.ToLuaText().find(L"transpcolor=-1"), std::wstring::npos);
}

// The copy constructor leaves the copy at size 0x0. Assignment keeps the target's own size and
// copies everything else. IsEqual still holds because size is not compared.
TEST(SpriteTest, CopiesLeaveTheSizeBehind) {
  TSprite big;
  big.SetSize(640, 480);
  big.SetPath("bg.png");
  big.SetName("bg");
  big.SetMirrored(true);
  TSprite copy(big);
  EXPECT_EQ(copy.GetWidth(), 0);
  EXPECT_EQ(copy.GetHeight(), 0);
  EXPECT_TRUE(copy.IsEqual(big));
  TSprite target;
  target.SetSize(32, 16);
  target = big;
  EXPECT_EQ(target.GetWidth(), 32);
  EXPECT_EQ(target.GetHeight(), 16);
  EXPECT_TRUE(target.IsMirrored());
  EXPECT_STREQ(target.GetName().c_str(), "bg");
}

TEST(SpriteTest, Equality) {
  TSprite a, b;
  a.SetPath("p.png");
  b.SetPath("p.png");
  b.SetPosition(TPoint{0, 0}, 50.0f);
  b.SetSize(10, 10);
  EXPECT_TRUE(a.IsEqual(b));  // scale and size do not count
  // Both sprites are in mode 2 here, so their different colours leave them equal.
  a.SetTransparency(2, 1);
  b.SetTransparency(2, 2);
  EXPECT_TRUE(a.IsEqual(b));  // colours count only in mode 1
  a.SetColorKey(1);
  b.SetColorKey(2);
  EXPECT_FALSE(a.IsEqual(b));
  b.SetColorKey(1);
  EXPECT_TRUE(a.IsEqual(b));
  b.SetMirrored(true);
  EXPECT_FALSE(a.IsEqual(b));
  b.SetMirrored(false);  // honours its argument
  EXPECT_FALSE(b.IsMirrored());
  EXPECT_TRUE(a.IsEqual(b));
  b.SetName("n");
  EXPECT_FALSE(a.IsEqual(b));
  // The pause takes part in the comparison.
  TSprite c = a;
  c.SetPause(3);
  EXPECT_FALSE(a.IsEqual(c));
}

TEST(SpriteTest, SettersKeepWhatTheyShould) {
  TSprite s;
  // A scale of 0 leaves the default 100 in place, while a positive scale replaces it.
  s.SetPosition(TPoint{5, 6}, 0.0f);
  EXPECT_EQ(s.GetPosition(), (TPoint{5, 6}));
  EXPECT_EQ(s.GetScale(), 100.0f);
  s.SetPosition(TPoint{5, 6}, 50.0f);
  EXPECT_EQ(s.GetScale(), 50.0f);
  s.SetSize(200, 100);
  // At scale 50, the 200x100 size scales to 100x50.
  EXPECT_EQ(s.GetScaledWidth(), 100.0f);
  EXPECT_EQ(s.GetScaledHeight(), 50.0f);
  s.SetColorKey(0x123456);
  s.SetTransparency(2, 0x999999);
  EXPECT_EQ(s.GetTransparencyColor(), 0x123456u);  // kept outside mode 1
  EXPECT_EQ(s.GetTransparency(), 2);
}

TEST(SpriteTest, ResetKeepsTheSize) {
  TSprite s;
  s.SetSize(32, 32);
  s.SetPath("x.png");
  s.SetName("x");
  s.SetMirrored(true);
  s.SetPause(5);
  s.SetColorKey(4);
  s.SetPosition(TPoint{1, 1}, 10.0f);
  // Reset brings every compared field back to its default, so the sprite equals a new one, yet
  // width and height stay at 32.
  s.Reset();
  EXPECT_EQ(s.GetWidth(), 32);
  EXPECT_EQ(s.GetHeight(), 32);
  EXPECT_TRUE(s.IsEqual(TSprite()));
  EXPECT_EQ(s.GetScale(), 100.0f);
  EXPECT_EQ(s.GetTransparencyColor(), 0u);
  EXPECT_FALSE(s.IsMirrored());
}

TEST(SpriteTest, PictureComparisons) {
  TSprite a, b;
  a.SetPath("a.png");
  b.SetPath("a.png");
  EXPECT_FALSE(a.PictureDiffers(b));
  // Paths compare case-sensitively, so a.png and A.png count as different pictures.
  b.SetPath("A.png");
  EXPECT_TRUE(a.PictureDiffers(b));
  b.SetPath("a.png");
  b.SetTransparency(2, 0);
  EXPECT_TRUE(a.PictureDiffers(b));
  // PictureDiffers counts a mode difference that MatchesTransparency lets pass.
  EXPECT_TRUE(b.MatchesTransparency(a));  // the other's mode is undefined
  a.SetColorKey(9);
  b.SetColorKey(9);
  // After both sprites get SetColorKey(9), the pictures compare equal again.
  EXPECT_FALSE(a.PictureDiffers(b));
  b.SetTransparency(0, 0);
  EXPECT_TRUE(b.MatchesTransparency(a));  // mode 1: only the colours count
  a.SetTransparency(2, 0);
  EXPECT_FALSE(b.MatchesTransparency(a));
}

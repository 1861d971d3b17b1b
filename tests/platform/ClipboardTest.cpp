// The clipboard choice and the two clipboards: in-process without a window system, SDL's with one.
#include "platform/Clipboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestVideo.h"

// Asserting that SDL video is not initialised is what makes GetClipboard fall back to the process
// clipboard in this test.
TEST(ClipboardTest, WithoutWindowSystemTheProcessClipboardServes) {
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  TClipboard& clipboard = GetClipboard();
  EXPECT_EQ(&clipboard, &GetProcessClipboard());
  ASSERT_TRUE(clipboard.Open());
  EXPECT_TRUE(clipboard.IsOpen());
  clipboard.Clear();
  EXPECT_FALSE(clipboard.HasText());
  std::string text = "untouched";
  // A failed GetText leaves its argument as it was, so "untouched" shows nothing was written into
  // it.
  EXPECT_FALSE(clipboard.GetText(text));
  EXPECT_EQ(text, "untouched");

  // The sample holds non-ASCII bytes, a quote and a newline, and all of them must come back byte
  // for byte.
  const std::string sample = "<Clipboard name=\"Gr\xC3\xBC\xC3\x9F" "e\"/>\n";
  EXPECT_TRUE(clipboard.SetText(sample));
  EXPECT_TRUE(clipboard.HasText());
  ASSERT_TRUE(clipboard.GetText(text));
  EXPECT_EQ(text, sample);
  EXPECT_TRUE(clipboard.SetText(""));  // empty text is still text
  EXPECT_TRUE(clipboard.HasText());
  clipboard.Close();
  EXPECT_FALSE(clipboard.IsOpen());
}

TEST(ClipboardTest, AnInstalledClipboardIsAnsweredUntilRemoved) {
  class TRefusing : public TClipboard {
   public:
    bool Open() override { return false; }
    void Close() override {}
    bool IsOpen() const override { return false; }
    void Clear() override {}
    bool HasText() override { return false; }
    bool GetText(std::string&) override { return false; }
    bool SetText(const std::string&) override { return false; }
  } refusing;
  // SetClipboard returns the clipboard that was installed before, so nullptr here means none was
  // installed.
  EXPECT_EQ(SetClipboard(&refusing), nullptr);
  EXPECT_EQ(&GetClipboard(), &refusing);
  EXPECT_FALSE(GetClipboard().Open());
  // Installing nullptr removes the installed clipboard, and GetClipboard then answers with the
  // process clipboard again.
  EXPECT_EQ(SetClipboard(nullptr), &refusing);
  EXPECT_EQ(&GetClipboard(), &GetProcessClipboard());
}

TEST(ClipboardTest, WithSDLVideoTheWindowSystemClipboardServes) {
  ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << "no video (the tests run under Xvfb): " << SDL_GetError();
  TClipboard& clipboard = GetClipboard();
  // Once video is up, GetClipboard picks a clipboard other than the process one.
  EXPECT_NE(&clipboard, &GetProcessClipboard());
  ASSERT_TRUE(clipboard.Open());
  const std::string sample = "Kestrune \xE2\x86\x92 clipboard";
  EXPECT_TRUE(clipboard.SetText(sample));
  EXPECT_TRUE(clipboard.HasText());
  std::string text;
  EXPECT_TRUE(clipboard.GetText(text));
  EXPECT_EQ(text, sample);
  clipboard.Clear();
  EXPECT_FALSE(clipboard.HasText());
  clipboard.Close();
  // The reference taken earlier still works after SDL_Quit, so Open can be tried on it and is
  // expected to fail.
  SDL_Quit();
  // Without the video subsystem the window system's clipboard cannot be opened.
  EXPECT_FALSE(clipboard.Open());
  EXPECT_EQ(&GetClipboard(), &GetProcessClipboard());
}

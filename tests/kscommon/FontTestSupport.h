// Fonts made for the tests: Fonts objects of a game database with bitmap letter cells of chosen
// widths, or a TrueType face of the installed DejaVu package.
#pragma once

#include <string>
#include <vector>

#include "baselib/Geometry.h"
#include "datastruct/KesObjRef.h"
#include "kscommon/FreetypeFont.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"

namespace fonttest {

// The installed DejaVu Sans face (Debian's fonts-dejavu-core), found as the player finds system fonts.
inline std::string DejaVuSansFile() { return TFreetypeFont::FindSystemFont("DejaVu Sans"); }

// Makes `font` a bitmap font of equal letter cells, `width` x `height`, side by side in one row
// with the alphabet's characters; a space as wide as a letter, no spacing, kerning or automatic
// line break.
inline void SetBitmapLetters(TKesObjRef& font, const std::wstring& alphabet, int width, int height) {
  font.SetBool(TGameXML::FontTrueTypeFont, false, TWriteMode::kSilent);
  font.SetString(TGameXML::FontAlphabet, alphabet, TWriteMode::kSilent);
  TRectVector cells;
  for (size_t i = 0; i < alphabet.size(); ++i) cells.push_back(TRect{static_cast<int>(i) * width, 0, width, height});
  font.SetRectList(TGameXML::FontLetters, cells, TWriteMode::kSilent);
  font.SetInt(TGameXML::FontLetterSpacing, 0, TWriteMode::kSilent);
  font.SetInt(TGameXML::VerticalLetterSpacing, 0, TWriteMode::kSilent);
  font.SetInt(TGameXML::FontSpaceWidth, width, TWriteMode::kSilent);
  font.SetString(TGameXML::FontKerning, L"", TWriteMode::kSilent);
  font.SetBool(TGameXML::FontAutoLineBreak, false, TWriteMode::kSilent);
}

class TFontDatabase {
 public:
  // A Fonts object with the game's defaults.
  TKesObjRef NewFont(const std::string& name) {
    TKesObjRef font = m_game.CreateObject(eFonts, m_game.GetGameObject(), TGameXML::GameFontLinks);
    font.SetName(TUtf8String(name.c_str()));
    return font;
  }

  // A bitmap font: one cell per alphabet character, side by side in one row, each as wide as
  // given (all `width` when the list is empty) and `height` high; no letter spacing or kerning.
  TKesObjRef NewBitmapFont(const std::string& name, const std::wstring& alphabet, int width, int height,
                           int spaceWidth, std::vector<int> widths = {}) {
    TKesObjRef font = NewFont(name);
    font.SetBool(TGameXML::FontTrueTypeFont, false, TWriteMode::kSilent);
    font.SetString(TGameXML::FontAlphabet, alphabet, TWriteMode::kSilent);
    TRectVector cells;
    int x = 0;
    for (size_t i = 0; i < alphabet.size(); ++i) {
      const int w = i < widths.size() ? widths[i] : width;
      cells.push_back(TRect{x, 0, w, height});
      x += w;
    }
    font.SetRectList(TGameXML::FontLetters, cells, TWriteMode::kSilent);
    font.SetInt(TGameXML::FontLetterSpacing, 0, TWriteMode::kSilent);
    font.SetInt(TGameXML::VerticalLetterSpacing, 0, TWriteMode::kSilent);
    font.SetInt(TGameXML::FontSpaceWidth, spaceWidth, TWriteMode::kSilent);
    font.SetString(TGameXML::FontKerning, L"", TWriteMode::kSilent);
    return font;
  }

  // A TrueType font of the file at the size; white, with or without border and shadow.
  TKesObjRef NewTrueTypeFont(const std::string& name, const std::string& file, float size, bool border = false,
                             bool shadow = false) {
    TKesObjRef font = NewFont(name);
    font.SetBool(TGameXML::FontTrueTypeFont, true, TWriteMode::kSilent);
    font.SetPath(TGameXML::FontTrueTypeFontPath, file, TWriteMode::kSilent);
    font.SetFloat(TGameXML::FontSize, size, TWriteMode::kSilent);
    font.SetInt(TGameXML::FontColor, 0xFFFFFF, TWriteMode::kSilent);
    font.SetBool(TGameXML::FontBorder, border, TWriteMode::kSilent);
    font.SetBool(TGameXML::FontShadow, shadow, TWriteMode::kSilent);
    font.SetInt(TGameXML::FontLetterSpacing, 0, TWriteMode::kSilent);
    font.SetInt(TGameXML::VerticalLetterSpacing, 0, TWriteMode::kSilent);
    return font;
  }

  TKestruneGame& Game() { return m_game; }

 private:
  TKestruneGame m_game;
};

}  // namespace fonttest

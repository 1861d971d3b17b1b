#include "platform/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <cstring>

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(prefix[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

std::string PlatformFindFontFile(const std::string& displayName) {
  if (displayName.empty()) return {};
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_FILE, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (!set) return {};
  // Best first: a full name equal to the display name, then a family equal to it, then a name
  // that begins with it (the shortest such name); the file path decides between equals.
  int bestRank = 4;
  size_t bestLength = 0;
  std::string bestFile;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    const std::string path(reinterpret_cast<const char*>(file));
    for (const char* object : {FC_FULLNAME, FC_FAMILY}) {
      FcChar8* value = nullptr;
      for (int n = 0; FcPatternGetString(set->fonts[i], object, n, &value) == FcResultMatch; ++n) {
        const std::string name(reinterpret_cast<const char*>(value));
        if (!StartsWithNoCase(name, displayName)) continue;
        int rank = 2;
        if (name.size() == displayName.size()) rank = std::strcmp(object, FC_FULLNAME) == 0 ? 0 : 1;
        const bool better = rank < bestRank || (rank == bestRank && name.size() < bestLength) ||
                            (rank == bestRank && name.size() == bestLength && path < bestFile);
        if (better) {
          bestRank = rank;
          bestLength = name.size();
          bestFile = path;
        }
      }
    }
  }
  FcFontSetDestroy(set);
  return bestFile;
}


std::string PlatformFindMonospaceFontFile() {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace"));
  if (!pattern) return {};
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return {};
  std::string file;
  FcChar8* path = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) file = reinterpret_cast<const char*>(path);
  FcPatternDestroy(match);
  return file;
}

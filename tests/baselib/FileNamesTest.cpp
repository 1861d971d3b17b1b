#include <gtest/gtest.h>

#include "baselib/FileNames.h"

TEST(FileNames, PartsOfNamesThatEmbedWindowsPaths) {
  struct Case {
    std::wstring name, part, stem, ext;
  } cases[] = {
      {L"D:/game/pictures/bg.png#k#-01#00042#", L"bg.png#k#-01#00042#", L"bg", L"png#k#-01#00042#"},
      {L"D:\\game\\bg.png", L"bg.png", L"bg", L"png"},
      {L"game.ks", L"game.ks", L"game", L"ks"},
      {L"dir.d/readme", L"readme", L"readme", L""},
      {L"/x/.hidden", L".hidden", L".hidden", L""},
      {L"a.b.c", L"a.b.c", L"a.b", L"c"},
      {L"", L"", L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileNamePart(c.name), c.part);
    EXPECT_EQ(GetNameWithoutExtension(c.name), c.stem);
    EXPECT_EQ(GetFileExtension(c.name), c.ext);
  }
  EXPECT_EQ(ReplaceFileExtension(L"D:/game/bg.png", L"png#k#-01#00042#"), L"D:/game/bg.png#k#-01#00042#");
  EXPECT_EQ(ReplaceFileExtension(L"dir.d/readme", L"kes"), L"dir.d/readme.kes");
  EXPECT_EQ(ReplaceFileExtension(L"save.dat", L""), L"save");
}

TEST(FileNames, SafeBaseNamesStayInTheirFolder) {
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"movie", L"movie"},     {L"../../etc/passwd", L"passwd"}, {L"C:\\temp\\x", L"x"},
      {L"..", L"file"},         {L".", L"file"},                  {L"", L"file"},
      {L"dir/", L"file"},       {std::wstring(L"a\0b", 3), L"ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeBaseName(c.in), c.out);
}

TEST(FileNames, WidePathsRoundTripThroughUtf8) {
  const std::wstring name = L"/tmp/Sch\u00f6n/\u65e5\u672c.png";
  EXPECT_EQ(PathFromWide(name).string(), "/tmp/Sch\xc3\xb6n/\xe6\x97\xa5\xe6\x9c\xac.png");
  EXPECT_EQ(WideFromPath(PathFromWide(name)), name);
}

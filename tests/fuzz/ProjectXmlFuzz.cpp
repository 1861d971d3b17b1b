// Fuzz target for the project XML reader: any text read as a project (full read, and pre-load
// with its completion) or as a savegame must give false or a complete database, never a crash.
// Seeds: those made here and the hand-written texts of tests/data/fuzz/ProjectXmlFuzz (an end tag
// that closes another element, projects and savegames of a newer data version).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "datastruct/Kestrune.h"
#include "kstables/KestruneGame.h"
#include "tests/support/FuzzSupport.h"
#include "tests/support/SampleProject.h"

namespace fs = std::filesystem;

namespace {

TKestruneGame& Database() {
  static TKestruneGame* db = [] {
    auto* game = new TKestruneGame();
    FillSmallProject(*game);
    return game;
  }();
  return *db;
}

}  // namespace

extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  TKestruneGame db;
  FillSmallProject(db);
  const std::string project = ProjectXmlText(db);
  seeds.emplace_back(project.begin(), project.end());
  const std::string savegame =
      "<?xml version=\"1.0\"?>\r\n<SaveGame version=\"170\">\r\n<Game name=\"\" id=\"1\" order=\"1\" "
      "lastModified=\"-1\" GameFadeDelay=\"5\"></Game>\r\n<TextsSave newId=\"1\" versionedId=\"-1\" tableId=\"24\">"
      "<TextSave name=\"t\" id=\"0\" order=\"0\" lastModified=\"-1\"><TextPosition x=\"1\" y=\"2\"/></TextSave>"
      "</TextsSave>\r\n<Characters newId=\"1\" versionedId=\"-1\" tableId=\"0\"><Character name=\"c\" id=\"0\" "
      "order=\"0\" lastModified=\"-1\"><CharacterInterfaces><Link parentLink=\"F\" id=\"0\" tableId=\"1\" "
      "LinkAny=\"F\"/></CharacterInterfaces></Character></Characters>\r\n</SaveGame>\r\n";
  seeds.emplace_back(savegame.begin(), savegame.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = FuzzWorkFolder() / "input.ked";
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  TKestruneGame& db = Database();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const TLoadKind kind = text.find("SaveGame") != std::string::npos ? kLoadSavegame : kLoadProject;
  bool ok;
  if (kind == kLoadProject && (size & 1)) {
    ok = db.Load(file, L"", kLoadProject, kLoadPreLoad, nullptr, nullptr, nullptr) &&
         db.Load(file, L"", kLoadProject, kLoadCompletion, nullptr, nullptr, nullptr);
  } else {
    ok = db.Load(file, L"", kind, kLoadFull, nullptr, nullptr, nullptr);
  }
  if (ok && TouchEverything(db) <= 0) std::abort();
  return 0;
}

// Fuzz target for the binary project reader: any bytes read as a project (full read, and pre-load
// with its completion) or as a savegame's game state must give false or a complete database.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "datastruct/BinaryProject.h"
#include "datastruct/Kestrune.h"
#include "datastruct/XMLWriter.h"
#include "kstables/KestruneGame.h"
#include "tests/support/SampleProject.h"
#include "tests/support/FuzzSupport.h"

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
  seeds.push_back(ProjectBinaryBytes(db, true, FuzzWorkFolder()));
  seeds.push_back(ProjectBinaryBytes(db, false, FuzzWorkFolder()));
  TXMLStringWriter writer;
  if (SaveBinaryData(db, fs::path(), nullptr, false, &writer)) {
    TMemoryBuffer& b = writer.GetBuffer();
    seeds.emplace_back(b.GetData(), b.GetData() + b.GetSize());
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = FuzzWorkFolder() / "input.keb";
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  TKestruneGame& db = Database();
  bool ok;
  switch (size % 3) {
    case 0:
      ok = db.Load(file, L"", 0, 2, nullptr, nullptr, nullptr);
      break;
    case 1:
      ok = db.Load(file, L"", 1, 2, nullptr, nullptr, nullptr);
      break;
    default:
      ok = db.Load(file, L"", 0, 0, nullptr, nullptr, nullptr) && db.Load(file, L"", 0, 1, nullptr, nullptr, nullptr);
      break;
  }
  if (ok && TouchEverything(db) <= 0) std::abort();
  return 0;
}

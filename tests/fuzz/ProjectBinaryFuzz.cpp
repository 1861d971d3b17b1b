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

// The length of the schema tree that starts at `at`, or 0 when the bytes end inside it.
size_t TreeLength(const std::vector<uint8_t>& form, size_t at) {
  if (at + 4 > form.size()) return 0;
  const int16_t count = static_cast<int16_t>(form[at + 2] | (form[at + 3] << 8));
  size_t length = 4;
  for (int i = 0; i < count; ++i) {
    const size_t child = TreeLength(form, at + length);
    if (child == 0) return 0;
    length += child;
  }
  return length;
}

// A plain form (header and uncompressed body) whose version word says `version`: the refusal of
// files of a newer data version.
std::vector<uint8_t> WithVersion(std::vector<uint8_t> form, uint32_t version) {
  const size_t tree = TreeLength(form, 16);
  const size_t at = 16 + tree + 8;
  if (tree == 0 || at + 4 > form.size()) return form;
  for (int k = 0; k < 4; ++k) form[at + static_cast<size_t>(k)] = static_cast<uint8_t>(version >> (8 * k));
  return form;
}

}  // namespace

extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  TKestruneGame db;
  FillSmallProject(db);
  const std::vector<uint8_t> savegame = ProjectBinaryBytes(db, true, FuzzWorkFolder());
  seeds.push_back(savegame);
  seeds.push_back(ProjectBinaryBytes(db, false, FuzzWorkFolder()));
  TXMLStringWriter writer;
  if (SaveBinaryData(db, fs::path(), nullptr, false, &writer)) {
    TMemoryBuffer& b = writer.GetBuffer();
    const std::vector<uint8_t> project(b.GetData(), b.GetData() + b.GetSize());
    seeds.push_back(project);
    seeds.push_back(WithVersion(project, 999999));
  }
  seeds.push_back(WithVersion(savegame, 0xFFFFFFFFu));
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
    case 0: ok = db.Load(file, L"", kLoadProject, kLoadFull, nullptr, nullptr, nullptr); break;
    case 1: ok = db.Load(file, L"", kLoadSavegame, kLoadFull, nullptr, nullptr, nullptr); break;
    default:
      ok = db.Load(file, L"", kLoadProject, kLoadPreLoad, nullptr, nullptr, nullptr) &&
           db.Load(file, L"", kLoadProject, kLoadCompletion, nullptr, nullptr, nullptr);
      break;
  }
  if (ok && TouchEverything(db) <= 0) std::abort();
  return 0;
}

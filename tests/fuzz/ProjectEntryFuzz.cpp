// Fuzz target for projects in container entries: any bytes read as a game data container whose
// last entry is taken as the project (full read, and pre-load with its completion) must give
// false or a complete database, whatever the entry's encoding claims. The seeds are containers
// holding the binary form compressed, chunked and scrambled (tests/data/fuzz/ProjectEntryFuzz and
// those made here).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "kstables/KestruneGame.h"
#include "tests/support/FuzzSupport.h"
#include "tests/support/SampleProject.h"

namespace fs = std::filesystem;

namespace {

const wchar_t kPassword[] = L"fuzz";

TKestruneGame& Database() {
  static TKestruneGame* db = [] {
    auto* game = new TKestruneGame();
    FillSmallProject(*game);
    return game;
  }();
  return *db;
}

std::vector<uint8_t> ReadBack(const fs::path& file) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
    uint8_t step[4096];
    size_t n;
    while ((n = std::fread(step, 1, sizeof step, f)) > 0) bytes.insert(bytes.end(), step, step + n);
    std::fclose(f);
  }
  return bytes;
}

}  // namespace

extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  TKestruneGame db;
  FillSmallProject(db);
  const fs::path folder = FuzzWorkFolder();
  const std::vector<uint8_t> form = ProjectBinaryBytes(db, false, folder);
  const fs::path plain = folder / "seed.keb";
  if (std::FILE* f = std::fopen(plain.c_str(), "wb")) {
    std::fwrite(form.data(), 1, form.size(), f);
    std::fclose(f);
  }
  for (int32_t flags : {0x12, 0x11, 0x10, 0x3, 0x1}) {
    TComposedFile writer;
    writer.Reset(-1, kContainerMain, true);
    TComposedNameMap names;
    std::wstring entry;
    if (!writer.AddFile(plain.wstring(), entry, names, flags)) continue;
    const fs::path container = folder / "seed.kes";
    if (writer.WriteToDisk(container, kPassword)) seeds.push_back(ReadBack(container));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = FuzzWorkFolder() / "input.kes";
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  TComposedFileManager::Shutdown();
  if (!TComposedFileManager::OpenGameContainer(file, kPassword)) return 0;
  TComposedFile& container = TComposedFileManager::GetGameContainer();
  if (container.GetEntryCount() < 1) return 0;
  const fs::path entry = PathFromWide(container.GetEntryName(L"ked", container.GetEntryCount() - 1));
  TKestruneGame& db = Database();
  const bool ok = size % 2 == 0
                      ? db.Load(entry, L"", kLoadProject, kLoadFull, nullptr, nullptr, nullptr)
                      : db.Load(entry, kPassword, kLoadProject, kLoadPreLoad, nullptr, nullptr, nullptr) &&
                            db.Load(entry, kPassword, kLoadProject, kLoadCompletion, nullptr, nullptr, nullptr);
  if (ok && TouchEverything(db) <= 0) std::abort();
  return 0;
}

// Fuzz target for the container reader: any bytes as a container file must give false and a log
// line or a valid directory, and every entry of a valid directory must read (or be refused)
// without a crash, as stored bytes, as a window and decoded.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/EntryContent.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/MemoryFile.h"
#include "tests/support/FuzzSupport.h"

namespace fs = std::filesystem;

namespace {

const wchar_t* kPassword = L"pw";

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::vector<uint8_t> out;
  if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = FuzzWorkFolder() / "input.kes";
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  TComposedFileManager::IsContainerFile(file);
  TComposedFile container;
  if (!container.Open(file, kPassword, -1)) return 0;
  const int32_t count = container.GetEntryCount();
  for (int32_t i = 0; i < count && i < 64; ++i) {
    TMemoryFile memory;
    container.GetMemoryFile(memory, L"entry", i);
    TFile entry;
    if (!container.OpenEntry(entry, L"fuzz.png#k#-01#00000#", i)) continue;
    TMemoryBuffer content;
    ReadEntryContent(entry, content);
  }
  return 0;
}

// Seeds: containers made by the writer, with entries of every encoding and a prefix file.
extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  const fs::path folder = FuzzWorkFolder();
  const int32_t flagSets[] = {0x0, 0x1, 0x2, 0x4, 0x8, 0x12, 0x10, 0x3};
  std::vector<std::wstring> sources;
  for (int k = 0; k < 3; ++k) {
    const fs::path src = folder / ("src" + std::to_string(k) + ".png");
    std::vector<uint8_t> bytes(static_cast<size_t>(k * 150 + 30));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + k);
    if (std::FILE* f = std::fopen(src.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    sources.push_back(WideFromPath(src));
  }
  for (size_t s = 0; s < 4; ++s) {
    TComposedFile c;
    c.Reset(-1, kContainerSavegame, true);
    if (s == 3) c.SetPrefixFile(folder / "src0.png");
    std::wstring name;
    for (size_t e = 0; e < 3; ++e) {
      TComposedNameMap fresh;
      c.AddFile(sources[e], name, fresh, flagSets[(s * 3 + e) % 8]);
    }
    const fs::path out = folder / ("seed" + std::to_string(s) + ".kes");
    if (c.WriteToDisk(out, kPassword)) seeds.push_back(ReadBytes(out));
  }
}

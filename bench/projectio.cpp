// Project file speed: a generated project of 100,000 objects (about 20 fields each, a third of
// them links) read as XML and in the binary form, rapidxml alone on the same text for comparison,
// the XML written into a string, and a savegame-sized (10,000 objects) binary game state written.
// The XML load against the bare parse is also measured side by side in one run, at 100,000 and
// 10,000 objects, with the memory of both warm, with the resident memory each load adds at its
// peak. Loads run in the player's run-time mode, as they do in the game. In the quick mode every
// generated project has a tenth of those objects.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <rapidxml/rapidxml.hpp>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/Utf8String.h"
#include "bench/bench_quick.h"
#include "datastruct/BinaryProject.h"
#include "datastruct/DataGroup.h"
#include "datastruct/FieldValue.h"
#include "datastruct/Kestrune.h"
#include "datastruct/Sprite.h"
#include "datastruct/Table.h"
#include "datastruct/XMLWriter.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"

namespace fs = std::filesystem;

namespace {

struct TRandom {
  uint32_t state = 12345;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

struct TFieldMix {
  long long fields = 0;
  long long links = 0;
};

void FillValue(void* slot, const TFieldDescriptor& field, TRandom& r, const std::vector<TObjectId>& targets,
               TFieldMix& mix) {
  if (!slot) return;
  ++mix.fields;
  auto target = [&]() { return targets[r.Next() % targets.size()]; };
  switch (field.GetType()) {
    case t_bool: GetRefBool(slot) = (r.Next() & 1) != 0; break;
    case t_int: GetRefInt(slot) = r.Int(-100000, 100000); break;
    case t_string: GetRefString(slot) = TUtf8String(("text " + std::to_string(r.Next() % 100000)).c_str()); break;
    case t_path: GetRefPath(slot) = TUtf8String(("gfx/obj/" + std::to_string(r.Next() % 1000) + ".png").c_str()); break;
    case t_float: GetRefFloat(slot) = static_cast<float>(r.Int(-4000, 4000)) / 8.0f; break;
    case t_rects: GetRefVRect(slot) = {TRect{r.Int(0, 900), r.Int(0, 600), 16, 20}, TRect{0, 0, 8, 8}}; break;
    case t_sprites: {
      TSprite sprite;
      sprite.GetPath() = TUtf8String(("anim/" + std::to_string(r.Next() % 1000) + ".png").c_str());
      sprite.SetPosition(TPoint{r.Int(0, 99), r.Int(0, 99)}, -1.0f);
      GetRefVSprite(slot) = {sprite, sprite};
      break;
    }
    case t_points:
      GetRefVPoint(slot) = {TPoint{r.Int(0, 999), r.Int(0, 999)}, TPoint{r.Int(0, 999), r.Int(0, 999)},
                            TPoint{r.Int(0, 999), r.Int(0, 999)}, TPoint{r.Int(0, 999), r.Int(0, 999)}};
      break;
    case t_ints: GetRefVInt(slot) = {r.Int(0, 9), r.Int(0, 99), r.Int(0, 999)}; break;
    case t_paths: GetRefVPath(slot) = {TUtf8String("music/a.ogg"), TUtf8String("music/b.ogg")}; break;
    case t_floats: GetRefVFloat(slot) = {0.5f, 1.25f}; break;
    case t_point: GetRefPoint(slot) = TPoint{r.Int(-999, 999), r.Int(-999, 999)}; break;
    case t_rect: GetRefRect(slot) = TRect{r.Int(0, 900), r.Int(0, 600), r.Int(1, 300), r.Int(1, 300)}; break;
    case t_sprite: {
      TSprite& sprite = GetRefSprite(slot);
      sprite.GetPath() = TUtf8String(("gfx/" + std::to_string(r.Next() % 1000) + ".png").c_str());
      sprite.SetTransparency(1, 0xFF00FF);
      break;
    }
    case t_link: {
      ++mix.links;
      const TObjectId to = target();
      GetRefLink(slot).Set(to.GetIndex(), to.GetTable(), field.GetId(), false, false);
      break;
    }
    case t_links: {
      ++mix.links;
      TLinkVector& links = GetRefLinks(slot);
      for (int i = 0; i < 2; ++i) {
        const TObjectId to = target();
        TLink link;
        link.Set(to.GetIndex(), to.GetTable(), field.GetId(), false, false);
        links.push_back(link);
      }
      break;
    }
    default: --mix.fields; break;
  }
}

// Objects (links make about half their fields) and fonts (no links): a third of all fields link.
TFieldMix Generate(TKestrune& db, int count) {
  TRandom r;
  std::vector<TKestruneObject*> created;
  created.reserve(static_cast<size_t>(count));
  TTable* objects = nullptr;
  TTable* fonts = nullptr;
  db.GetTable(eObjects, objects);
  db.GetTable(eFonts, fonts);
  for (int i = 0; i < count; ++i) created.push_back((i % 10 < 7 ? objects : fonts)->CreateObject(nullptr, -1, false));
  std::vector<TObjectId> targets;
  for (TKestruneObject* o : created) targets.push_back(o->GetId());
  TFieldMix mix;
  for (TKestruneObject* o : created) {
    TDataGroup* group = o->GetDataGroup();
    group->SetName(TUtf8String(("object " + std::to_string(o->GetId().GetIndex())).c_str()));
    for (const TFieldDescriptor& field : group->GetTypeGroup()->GetFields())
      if (field.GetBlock() == 0 && field.IsSavedIn(false)) FillValue(group->GetSlot(field), field, r, targets, mix);
  }
  return mix;
}

struct TFixture {
  fs::path folder;
  fs::path xmlFile;
  fs::path kebFile;
  std::string xml;
  TFieldMix mix;

  explicit TFixture(int count) {
    SetLogLevel(kLogError);
    SetRuntimeMode(true);
    folder = fs::temp_directory_path() / ("kesbench-" + std::to_string(::getpid()) + "-" + std::to_string(count));
    fs::create_directories(folder);
    TKestruneGame db;
    mix = Generate(db, count);
    TXMLStringWriter writer;
    db.WriteXml(writer, nullptr);
    xml.assign(reinterpret_cast<const char*>(writer.GetBuffer().GetData()), writer.GetBuffer().GetSize());
    xmlFile = folder / "big.ked";
    kebFile = folder / "big.keb";
    std::ofstream(xmlFile, std::ios::binary).write(xml.data(), static_cast<std::streamsize>(xml.size()));
    SaveBinaryData(db, kebFile, nullptr, false, nullptr);
  }
  ~TFixture() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

// The number of objects of a generated project: `count`, or a tenth of it in the quick mode.
int Objects(int count) { return BenchQuick() ? count / 10 : count; }

TFixture& Fixture(int count = Objects(100000)) {
  static std::map<int, std::unique_ptr<TFixture>> fixtures;
  std::unique_ptr<TFixture>& fixture = fixtures[count];
  if (!fixture) fixture = std::make_unique<TFixture>(count);
  return *fixture;
}

void Describe(benchmark::State& state) {
  const TFixture& f = Fixture();
  state.counters["objects"] = Objects(100000);
  state.counters["fields_per_object"] = static_cast<double>(f.mix.fields) / Objects(100000);
  state.counters["link_share"] = static_cast<double>(f.mix.links) / static_cast<double>(f.mix.fields);
  state.counters["xml_MB"] = static_cast<double>(f.xml.size()) / 1e6;
}

void BM_RapidxmlParseOnly(benchmark::State& state) {
  const TFixture& f = Fixture();
  std::vector<char> text(f.xml.size() + 1);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(f.xml.begin(), f.xml.end(), text.begin());
    text.back() = 0;
    auto doc = std::make_unique<rapidxml::xml_document<char>>();
    state.ResumeTiming();
    doc->parse<0>(text.data());
    benchmark::DoNotOptimize(doc->first_node());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  Describe(state);
}
BENCHMARK(BM_RapidxmlParseOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XmlLoad(benchmark::State& state) {
  const TFixture& f = Fixture();
  for (auto _ : state) {
    // A project is read into a new database, as at the start of a game; making and freeing the
    // database are not part of the load.
    state.PauseTiming();
    auto db = std::make_unique<TKestruneGame>();
    state.ResumeTiming();
    if (!db->Load(f.xmlFile, L"", kLoadProject, kLoadFull, nullptr, nullptr, nullptr))
      state.SkipWithError("XML load failed");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  Describe(state);
}
BENCHMARK(BM_XmlLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BinaryLoad(benchmark::State& state) {
  const TFixture& f = Fixture();
  for (auto _ : state) {
    // A project is read into a new database, as at the start of a game; making and freeing the
    // database are not part of the load.
    state.PauseTiming();
    auto db = std::make_unique<TKestruneGame>();
    state.ResumeTiming();
    if (!db->Load(f.kebFile, L"", kLoadProject, kLoadFull, nullptr, nullptr, nullptr))
      state.SkipWithError("binary load failed");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  Describe(state);
}
BENCHMARK(BM_BinaryLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CPU time of the calling thread, in seconds: on a shared machine the ratios below hold
// where wall-clock times do not (page faults count, as the kernel spends them on the thread).
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
double StatusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::atof(line.c_str() + prefix.size());
  return 0;
}

// The resident memory that one load adds at its peak, in MiB: the high-water mark is reset
// (clear_refs 5) just before the load, after the freed memory of earlier work has gone back to
// the system. 0 where the kernel does not allow the reset.
double LoadPeakMiB(const fs::path& file) {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const double before = StatusKiB("VmRSS");
  auto db = std::make_unique<TKestruneGame>();
  db->Load(file, L"", kLoadProject, kLoadFull, nullptr, nullptr, nullptr);
  const double peak = StatusKiB("VmHWM");
  return peak > before ? (peak - before) / 1024.0 : 0.0;
}

// The XML load and the bare rapidxml parse of the same text, one after the other in every
// iteration, so that both meet the same machine, each timed by the CPU time of the thread. Both
// run once before the timing, so that the memory they use is warm; the memory each frees stays
// with the allocator meanwhile (otherwise the heap top that a load frees last goes back to the
// system, and the next load touches hundreds of MiB afresh, where the parse, which frees less,
// does not: at 100,000 objects that was most of the load's time). The time shown is the load's;
// load_over_parse compares the fastest load with the fastest parse (the steadier figure on a
// busy machine), load_over_parse_mean the sums. Argument: the number of objects.
void BM_XmlLoadAgainstParse(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const TFixture& f = Fixture(count);
  std::vector<char> text(f.xml.size() + 1);
  auto parse = [&]() {
    std::copy(f.xml.begin(), f.xml.end(), text.begin());
    text.back() = 0;
    auto doc = std::make_unique<rapidxml::xml_document<char>>();
    const double start = ThreadSeconds();
    doc->parse<0>(text.data());
    benchmark::DoNotOptimize(doc->first_node());
    return ThreadSeconds() - start;
  };
  bool ok = true;
  auto load = [&]() {
    auto db = std::make_unique<TKestruneGame>();
    const double start = ThreadSeconds();
    ok = db->Load(f.xmlFile, L"", kLoadProject, kLoadFull, nullptr, nullptr, nullptr) && ok;
    const double seconds = ThreadSeconds() - start;
    db.reset();
    return seconds;
  };
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  parse();
  load();
  double parseSum = 0, loadSum = 0, parseBest = 1e9, loadBest = 1e9;
  for (auto _ : state) {
    const double p = parse();
    const double l = load();
    parseSum += p;
    loadSum += l;
    parseBest = std::min(parseBest, p);
    loadBest = std::min(loadBest, l);
    state.SetIterationTime(l);
  }
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);  // the default again, and the memory back to the system
  malloc_trim(0);
  if (!ok) state.SkipWithError("XML load failed");
  state.counters["objects"] = count;
  state.counters["xml_MB"] = static_cast<double>(f.xml.size()) / 1e6;
  state.counters["parse_ms"] = 1000.0 * parseBest;
  state.counters["load_ms"] = 1000.0 * loadBest;
  state.counters["load_over_parse"] = loadBest / parseBest;
  state.counters["load_over_parse_mean"] = loadSum / parseSum;
}
BENCHMARK(BM_XmlLoadAgainstParse)
    ->Arg(Objects(100000))
    ->Arg(Objects(10000))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The resident memory a load adds at its peak, XML and binary form of the same 100,000 objects.
void BM_LoadPeakMemory(benchmark::State& state) {
  const TFixture& f = Fixture();
  double xml = 0, binary = 0;
  for (auto _ : state) {
    xml = LoadPeakMiB(f.xmlFile);
    binary = LoadPeakMiB(f.kebFile);
  }
  state.counters["xml_peak_MiB"] = xml;
  state.counters["binary_peak_MiB"] = binary;
  state.counters["xml_over_binary"] = binary > 0 ? xml / binary : 0;
}
BENCHMARK(BM_LoadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same projects as the last entry of a game data container, stored plain (0) or chunked and
// scrambled (0x12, the usual packing): the entry is decoded once and read by the reader its
// content asks for. Argument 0: 0 XML, 1 binary form; argument 1: the entry flags.
void BM_ContainerEntryLoad(benchmark::State& state) {
  const TFixture& f = Fixture();
  const bool binary = state.range(0) == 1;
  const int32_t flags = static_cast<int32_t>(state.range(1));
  const fs::path container = f.folder / ("big-" + std::to_string(state.range(0)) + "-" + std::to_string(flags) + ".kes");
  TComposedFile writer;
  writer.Reset(-1, kContainerMain, true);
  TComposedNameMap names;
  std::wstring entry;
  if (!writer.AddFile(WideFromPath(binary ? f.kebFile : f.xmlFile), entry, names, flags) ||
      !writer.WriteToDisk(container, L"bench password") ||
      !TComposedFileManager::OpenGameContainer(container, L"bench password")) {
    state.SkipWithError("cannot pack the container");
    return;
  }
  const fs::path name = PathFromWide(TComposedFileManager::GetGameContainer().GetEntryName(L"ked", 0));
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<TKestruneGame>();
    state.ResumeTiming();
    if (!db->Load(name, L"bench password", kLoadProject, kLoadFull, nullptr, nullptr, nullptr)) {
      state.SkipWithError("entry load failed");
      break;
    }
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  TComposedFileManager::Shutdown();
  Describe(state);
}
BENCHMARK(BM_ContainerEntryLoad)->ArgsProduct({{0, 1}, {0, 0x12}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XmlWriteToString(benchmark::State& state) {
  const TFixture& f = Fixture();
  TKestruneGame db;
  db.Load(f.kebFile, L"", kLoadProject, kLoadFull, nullptr, nullptr, nullptr);
  for (auto _ : state) {
    TXMLStringWriter writer;
    if (!db.WriteXml(writer, nullptr)) state.SkipWithError("writing failed");
    benchmark::DoNotOptimize(writer.GetBuffer().GetSize());
  }
  Describe(state);
}
BENCHMARK(BM_XmlWriteToString)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SavegameWrite10k(benchmark::State& state) {
  Fixture();
  TKestruneGame db;
  Generate(db, 10000);
  uint32_t bytes = 0;
  for (auto _ : state) {
    TXMLStringWriter writer;
    if (!db.SaveXML(writer)) state.SkipWithError("savegame writing failed");
    bytes = writer.GetBuffer().GetSize();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["objects"] = 10000;
  state.counters["state_KB"] = bytes / 1024.0;
}
BENCHMARK(BM_SavegameWrite10k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

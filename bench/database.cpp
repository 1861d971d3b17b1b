// Speed of the project database's hot paths: field reads through a handle (against a plain
// vector of ints), lookups by id and by name in a table of 100,000 objects, creating 100,000
// objects, reading 100,000 objects in and out of index order, a change-only set that notifies
// three observers and one that changes nothing.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "bench/bench_quick.h"
#include "datastruct/DataGroup.h"
#include "datastruct/Kestrune.h"
#include "datastruct/Table.h"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts every allocation of the program, so a benchmark can show that its loop allocates nothing.
namespace {
std::atomic<long long> g_allocations{0};
}

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms as well (std::stable_sort takes its buffer with them and gives it back through
// the sized delete above), so that every single object comes from malloc and goes back to free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

constexpr int kTable = 0;
constexpr int kFieldInt = 120;
constexpr int kFieldFloat = 121;
constexpr int kFieldChildren = 122;
constexpr int kFieldLink = 123;
constexpr int kGameChildren = 110;
constexpr int kObjectCount = 100000;

TTypeGroup g_gameGroup(116, -1, -1, -1);
TTypeGroup g_objectGroup(118, kTable, -1, -1);

void RegisterSchema() {
  AllocateFieldRegistry();
  ClearFieldRegistry();
  g_gameGroup.Reset(178, 178);
  g_gameGroup.AddField(TFieldDescriptor(kGameChildren, t_links, kTable, 1, -1));
  g_objectGroup.Reset(178, 178);
  g_objectGroup.AddField(TFieldDescriptor(kFieldFloat, t_float, 1, -1));
  g_objectGroup.AddField(TFieldDescriptor(kFieldInt, t_int, 1, -1));
  g_objectGroup.AddField(TFieldDescriptor(kFieldChildren, t_links, kTable, 1, -1));
  g_objectGroup.AddField(TFieldDescriptor(kFieldLink, t_link, kTable, 1, -1));
}

class TBenchDatabase : public TKestrune {
 public:
  TBenchDatabase() : TKestrune(&g_gameGroup, 178) {
    RegisterSchema();
    ReserveTables(1);
    AddTable(118, kTable, L"eObjects", L"Object", L"Objects", &g_objectGroup, -1, 0);
    Init();
  }
  void RegisterTables(int) override { RegisterSchema(); }
};

// The player's mode: no reverse-link index, no default names.
struct TRuntime {
  TRuntime() { SetRuntimeMode(true); }
};
TRuntime g_runtime;

// A database with `count` named objects ("Object000000" ...), each with its int set to its index.
std::unique_ptr<TBenchDatabase> MakeFilled(int count, bool named) {
  auto db = std::make_unique<TBenchDatabase>();
  TTable* table = nullptr;
  db->GetTable(kTable, table);
  char name[32];
  for (int i = 0; i < count; ++i) {
    TKestruneObject* o = table->CreateObject(nullptr, -1, false);
    o->SetInt(kFieldInt, i, TWriteMode::kSilent);
    if (named) {
      std::snprintf(name, sizeof name, "Object%06d", i);
      o->SetName(TUtf8String(name));
    }
  }
  return db;
}

// Marks a value as used in a register, with memory clobbered as DoNotOptimize does. The value must
// really be loaded: DoNotOptimize(int&) may give its empty asm the memory location that the value
// was copied from, and for a plain vector read that leaves no load in the loop at all (the former
// baseline measured an empty loop that way).
inline void UseInRegister(int value) { asm volatile("" : : "r"(value) : "memory"); }

// One read per iteration, cycling through n values in the same order as the handle benchmark
// (0, 1, ..., n-1, 0, ...): the baseline reads a std::vector of n ints, the handle benchmark an int
// field of n objects through their handles. Both hand each value to UseInRegister.
//
// The baseline: one real indexed 4-byte load per iteration from a std::vector<int> of n values,
// in index order, nothing else. The vector's storage is handed to DoNotOptimize and memory is
// clobbered before the loop, so the compiler cannot know the values (storage that never escapes
// lets it fold values[i] into i); the memory clobber of every UseInRegister keeps each load in its
// own iteration: no vectorising, no hoisting.
void BM_VectorIntBaseline(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<int> values(n);
  for (size_t i = 0; i < n; ++i) values[i] = static_cast<int>(i);
  int* data = values.data();
  benchmark::DoNotOptimize(data);
  benchmark::ClobberMemory();
  size_t i = 0;
  for (auto _ : state) {
    UseInRegister(data[i]);
    if (++i == n) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VectorIntBaseline)->Arg(1000)->Arg(100000);

void BM_HandleGetInt(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  auto db = MakeFilled(static_cast<int>(n), false);
  TObjectVector objects;
  db->GetTableObjects(kTable, objects, false);
  std::vector<TKesObjRef> handles(objects.begin(), objects.end());
  ReleaseObjectVector(objects);
  const TKesObjRef* refs = handles.data();  // as the baseline's data pointer
  size_t i = 0;
  const long long before = g_allocations.load();
  for (auto _ : state) {
    UseInRegister(refs[i].GetInt(kFieldInt));
    if (++i == n) i = 0;
  }
  state.counters["allocs"] = static_cast<double>(g_allocations.load() - before);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleGetInt)->Arg(1000)->Arg(100000);

// The same read, always of one object (a world object reading its own fields).
void BM_HandleGetIntOneObject(benchmark::State& state) {
  auto db = MakeFilled(1, false);
  TKesObjRef object;
  db->GetObjectById(TObjectId(0, kTable), object, false);
  for (auto _ : state) {
    UseInRegister(object.GetInt(kFieldInt));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleGetIntOneObject);

void BM_FindObjectById(benchmark::State& state) {
  auto db = MakeFilled(kObjectCount, false);
  std::mt19937 rng(7);
  std::vector<TObjectId> ids;
  for (int i = 0; i < 4096; ++i) ids.emplace_back(static_cast<int>(rng() % kObjectCount), kTable);
  size_t k = 0;
  const long long before = g_allocations.load();
  for (auto _ : state) {
    TKestruneObject* o = db->FindObjectById(ids[k++ & 4095]);
    benchmark::DoNotOptimize(o);
  }
  state.counters["allocs"] = static_cast<double>(g_allocations.load() - before);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindObjectById);

// 100,000 objects as a reader brings them (created, then given their ids): arg 0 in index order
// (every file the player writes), 1 in reverse order (a project written by hand), 2 with every
// hundredth object arriving after all the others (a savegame re-creating objects the database had
// lost). With args 0 and 2 each arrival is followed by a lookup of an id read before, as a
// savegame read looks objects up between the ones it makes; a project read looks nothing up until
// it is complete (arg 1: one lookup at the end).
void BM_Read100kObjects(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  std::vector<int> arrivals;
  for (int i = 0; i < kObjectCount; ++i)
    if (kind != 2 || i % 100 != 50) arrivals.push_back(kind == 1 ? kObjectCount - 1 - i : i);
  if (kind == 2)
    for (int i = 50; i < kObjectCount; i += 100) arrivals.push_back(i);
  auto db = std::make_unique<TBenchDatabase>();
  TTable* table = nullptr;
  db->GetTable(kTable, table);
  // The memory of the objects that each round frees stays with the allocator (not handed back to
  // the system, which it would be when they are freed in the order they were made), so that every
  // case reads into the same warm heap.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  for (auto _ : state) {
    state.PauseTiming();
    db->Init();
    state.ResumeTiming();
    for (size_t i = 0; i < arrivals.size(); ++i) {
      TKestruneObject* o = table->CreateObjectForReading();
      o->GetDataGroup()->SetIdentity(arrivals[i], 0, -1, TUtf8String());
      if (kind != 1) benchmark::DoNotOptimize(db->FindObjectById(TObjectId(arrivals[i / 2], kTable)));
    }
    benchmark::DoNotOptimize(db->FindObjectById(TObjectId(arrivals.front(), kTable)));
  }
  state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_Read100kObjects)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_FindObjectByName(benchmark::State& state) {
  auto db = MakeFilled(kObjectCount, true);
  std::mt19937 rng(11);
  std::vector<std::wstring> names;
  wchar_t name[32];
  for (int i = 0; i < 4096; ++i) {
    std::swprintf(name, 32, L"Object%06d", static_cast<int>(rng() % kObjectCount));
    names.emplace_back(name);
  }
  TKesObjRef found;
  db->FindObjectByName(names[0], kTable, found);  // builds the index
  size_t k = 0;
  for (auto _ : state) {
    bool ok = db->FindObjectByName(names[k++ & 4095], kTable, found);
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindObjectByName);

void BM_BuildNameIndex(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = MakeFilled(kObjectCount, true);
    TKesObjRef found;
    state.ResumeTiming();
    bool ok = db->FindObjectByName(L"Object050000", kTable, found);  // the first lookup builds the index
    benchmark::DoNotOptimize(ok);
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildNameIndex)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

// 100,000 objects through TKestrune::CreateObject: arg 0 without owners, otherwise arg objects
// per owner (each new object's order is the end of its owner's list, found by a scan of the list).
void BM_Create100kObjects(benchmark::State& state) {
  const int perOwner = static_cast<int>(state.range(0));
  auto db = std::make_unique<TBenchDatabase>();
  for (auto _ : state) {
    state.PauseTiming();
    db->Init();
    std::vector<TKesObjRef> owners;
    if (perOwner > 0)
      for (int i = 0; i < kObjectCount / perOwner; ++i)
        owners.push_back(db->CreateObject(kTable, db->GetGameObject(), kGameChildren));
    state.ResumeTiming();
    for (int i = 0; i < kObjectCount; ++i) {
      TKesObjRef o = perOwner > 0 ? db->CreateObject(kTable, owners[static_cast<size_t>(i / perOwner)], kFieldChildren)
                                  : db->CreateObject(kTable, TKesObjRef(), -1);
      benchmark::DoNotOptimize(o.GetObject());
    }
  }
  state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_Create100kObjects)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

class TCountingHandler : public TEventHandlerInterface {
 public:
  void OnEvent(int, TFieldId, TKestruneObject*) override { ++calls; }
  long long calls = 0;
};

void BM_SetIntMode1ThreeHandlers(benchmark::State& state) {
  auto db = MakeFilled(1, false);
  TKesObjRef object;
  db->GetObjectById(TObjectId(0, kTable), object, false);
  TCountingHandler a, b, c;
  for (TCountingHandler* h : {&a, &b, &c}) object.RegisterEventHandler(h, 1);
  int value = 0;
  const long long before = g_allocations.load();
  for (auto _ : state) {
    bool ok =
        object.SetInt(kFieldInt, ++value, TWriteMode::kNotifyOnChange);  // a new value every time: stored and notified
    benchmark::DoNotOptimize(ok);
  }
  state.counters["allocs"] = static_cast<double>(g_allocations.load() - before);
  state.counters["calls/set"] = static_cast<double>(a.calls + b.calls + c.calls) / static_cast<double>(state.iterations());
  for (TCountingHandler* h : {&a, &b, &c}) object.UnregisterEventHandler(h);
}
BENCHMARK(BM_SetIntMode1ThreeHandlers);

// A change-only set of the value the field already holds, without observers: the setter's own
// path (field lookup, compare, the database's modified flag).
void BM_SetIntMode1Unchanged(benchmark::State& state) {
  auto db = MakeFilled(1, false);
  TKesObjRef object;
  db->GetObjectById(TObjectId(0, kTable), object, false);
  const long long before = g_allocations.load();
  for (auto _ : state) {
    bool ok = object.SetInt(kFieldInt, 0, TWriteMode::kNotifyOnChange);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["allocs"] = static_cast<double>(g_allocations.load() - before);
}
BENCHMARK(BM_SetIntMode1Unchanged);

}  // namespace

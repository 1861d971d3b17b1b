// The developer's record of where memory went and how long frames took: labelled memory
// entries (checkpoints around expensive steps, fixed entries such as texture memory blocks) and
// a table of 1200 rows of four timing probes; probe 3 is the frame time stamped by the renderer.
// Process-wide, main thread only. Stamping a probe never allocates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TMemoryStatistic {
  int64_t bytes = 0;
  std::wstring label;
};

constexpr int kTimingRows = 1200;
constexpr int kTimingProbes = 4;

void AddMemoryStatistic(int64_t bytes, const std::wstring& label);
void AccumulateMemoryStatistic(const std::wstring& label, int64_t bytes);
void SubtractMemoryStatistic(const std::wstring& label, int64_t bytes);
void BeginMemoryCheckpoint(const std::wstring& label);
void EndMemoryCheckpoint();
void EndMemoryCheckpointAccumulate();

void StartTimingProbe(int probe);
void EndTimingProbe(int probe);
void SetTimingProbe(int probe, int value);

// Read access (the memory overlay, tests).
const std::vector<TMemoryStatistic>& GetMemoryStatistics();
// The overlay shows a negative entry as 1 byte and keeps it so.
std::vector<TMemoryStatistic>& GetMemoryStatisticsForUpdate();
// The private bytes now (from the source below).
int64_t GetPrivateBytes();
int GetTimingRow();
int GetTimingProbe(int row, int probe);
void ClearMemoryStatistics();  // empties the entries and the timing table (tests)

// Where the private byte count comes from; tests replace it to make checkpoints deterministic.
using TPrivateBytesSource = int64_t (*)();
void SetPrivateBytesSource(TPrivateBytesSource source);  // nullptr: the process's own figure

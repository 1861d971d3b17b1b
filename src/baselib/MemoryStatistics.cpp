/*
 * Keeps the process-wide memory entries and the timing table in file-local globals that every
 * function here shares. A checkpoint stores the private byte count and a label. Ending it records
 * the difference either as a new entry or as an addition to the entry with that label. The timing
 * table fills row by row: probes stamp the current row, and setting probe 3 closes the row and
 * moves on to the next.
 */
#include "baselib/MemoryStatistics.h"

#include <cstring>

#include "baselib/Timer.h"
#include "platform/ProcessMemory.h"

namespace {

std::vector<TMemoryStatistic> g_statistics;
int64_t g_checkpointBytes = 0;
std::wstring g_checkpointLabel;
int g_timing[kTimingRows][kTimingProbes] = {};
int g_timingRow = 0;
TPrivateBytesSource g_source = nullptr;

// A source set by tests makes checkpoint differences fixed numbers.
int64_t PrivateBytes() { return g_source ? g_source() : GetProcessPrivateBytes(); }

// Milliseconds of the monotonic clock, as 32 bits like the tick count the probes store.
int NowMs() { return static_cast<int>(static_cast<uint32_t>(TTimer::Now())); }

bool ValidProbe(int probe) { return probe >= 0 && probe < kTimingProbes; }

}  // namespace

void AddMemoryStatistic(int64_t bytes, const std::wstring& label) { g_statistics.push_back({bytes, label}); }

void AccumulateMemoryStatistic(const std::wstring& label, int64_t bytes) {
  for (auto& s : g_statistics) {
    if (s.label == label) {
      s.bytes += bytes;
      return;
    }
  }
  g_statistics.push_back({bytes, label});
}

void SubtractMemoryStatistic(const std::wstring& label, int64_t bytes) {
  for (auto& s : g_statistics) {
    if (s.label == label) {
      s.bytes -= bytes;
      return;
    }
  }
}

void BeginMemoryCheckpoint(const std::wstring& label) {
  g_checkpointBytes = PrivateBytes();
  g_checkpointLabel = label;
}

void EndMemoryCheckpoint() {
  int64_t d = PrivateBytes() - g_checkpointBytes;
  // Only a change of at least 1 MiB either way is kept. The division truncates toward zero, so
  // 1,048,575 bytes gives 0 and is dropped, while -2,000,000 gives -1 and is kept.
  if (d / 1048576 != 0) g_statistics.push_back({d, g_checkpointLabel});
  g_checkpointBytes = 0;
  g_checkpointLabel.clear();
}

void EndMemoryCheckpointAccumulate() {
  int64_t d = PrivateBytes() - g_checkpointBytes;
  AccumulateMemoryStatistic(g_checkpointLabel, d);
  g_checkpointBytes = 0;
  g_checkpointLabel.clear();
}

void StartTimingProbe(int probe) {
  if (ValidProbe(probe)) g_timing[g_timingRow][probe] = NowMs();
}

void EndTimingProbe(int probe) {
  if (ValidProbe(probe)) SetTimingProbe(probe, NowMs() - g_timing[g_timingRow][probe]);
}

void SetTimingProbe(int probe, int value) {
  if (!ValidProbe(probe)) return;
  g_timing[g_timingRow][probe] = value;
  // Only probe 3, the frame time, closes the row; stamping any other probe leaves the row where it
  // is.
  if (probe != 3) return;
  ++g_timingRow;
  // Reached when the row index hits 1200. Rows 900 to 1199 are the newest 300.
  if (g_timingRow > kTimingRows - 1) {
    // Keep the newest 300 rows at the front and go on from row 300.
    std::memmove(g_timing[0], g_timing[900], sizeof(int) * kTimingProbes * 300);
    std::memset(g_timing[300], 0, sizeof(int) * kTimingProbes * (kTimingRows - 300));
    g_timingRow = 300;
  }
  // Probe 2 of the row just entered is cleared before anything stamps it.
  g_timing[g_timingRow][2] = 0;
}

const std::vector<TMemoryStatistic>& GetMemoryStatistics() { return g_statistics; }
std::vector<TMemoryStatistic>& GetMemoryStatisticsForUpdate() { return g_statistics; }
int64_t GetPrivateBytes() { return PrivateBytes(); }
int GetTimingRow() { return g_timingRow; }
int GetTimingProbe(int row, int probe) {
  // Out-of-range rows or probes read as 0 instead of reaching outside the table.
  if (row < 0 || row >= kTimingRows || !ValidProbe(probe)) return 0;
  return g_timing[row][probe];
}

void ClearMemoryStatistics() {
  g_statistics.clear();
  g_checkpointBytes = 0;
  g_checkpointLabel.clear();
  std::memset(g_timing, 0, sizeof g_timing);
  g_timingRow = 0;
}

void SetPrivateBytesSource(TPrivateBytesSource source) { g_source = source; }

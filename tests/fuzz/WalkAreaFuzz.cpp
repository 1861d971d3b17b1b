// Walkable areas from arbitrary bytes: border points (with dividing points and, by a flag, huge
// coordinates), way points with sizes and relations (also to missing points), a start and a
// destination. The path object is built, the destination planned and the walk stepped to its end;
// the geometry must never crash or overflow, and every walk must end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "baselib/Log.h"
#include "ruvarero/walking/CharacterWalk.h"

namespace {

class TReader {
 public:
  TReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  int16_t Short() { return static_cast<int16_t>((Byte() << 8) | Byte()); }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (SetLogLevel(kLogError), true);  // bad references are warned about by design
  (void)quiet;
  TReader in(data, size);
  const uint8_t flags = in.Byte();
  const int borderCount = in.Byte() % 48;
  const int wayPointCount = in.Byte() % 10;
  const int64_t scale = (flags & 1) ? 65536 : 1;  // huge coordinates now and then
  auto coordinate = [&](int16_t v) { return static_cast<int32_t>(v * scale); };

  TWaySystem ws;
  for (int i = 0; i < borderCount; ++i) {
    const int16_t x = in.Short(), y = in.Short();
    ws.border.push_back(x == INT16_MIN ? DIVIDING_POINT : TPoint{coordinate(x), coordinate(y)});
  }
  for (int i = 0; i < wayPointCount; ++i) {
    const int16_t x = in.Short(), y = in.Short();
    ws.AddWayPoint({coordinate(x), coordinate(y)}, static_cast<int8_t>(in.Byte()));
  }
  for (int i = 0; i < wayPointCount; ++i) {
    for (int r = in.Byte() % 4; r > 0; --r) ws.nodes[static_cast<size_t>(i)].relations.push_back(static_cast<int8_t>(in.Byte()) % 12);
  }
  if (flags & 2) ws.points.push_back(in.Byte());  // a listed point that may not exist
  const TPoint start{coordinate(in.Short()), coordinate(in.Short())};
  const TPoint destination{coordinate(in.Short()), coordinate(in.Short())};
  const float distance = 0.5f + static_cast<float>(in.Byte());

  CharacterPath path;
  const bool polygonMode = path.Build(ws);
  path.BuildScaleTable();
  (void)path.GetScale(start.y);
  (void)PolygonsContainPoint(start, path.GetPolygons());
  (void)IsSegmentInsideArea(start.x, start.y, destination.x, destination.y, path.GetPolygons());

  const TDestinationPlan plan = PlanDestination(path, polygonMode, start, destination, (flags & 4) != 0, (flags & 8) != 0);
  if (plan.walk && scale == 1) {
    // Short coordinates keep every walk within 2^17 pixels of path; 0.5 pixel steps end it in time.
    TDoublePoint exact = ToDoublePoint(start);
    TPoint position = start;
    for (int i = 0; i < 2000000; ++i) {
      if (StepWalk(path, exact, position, distance).arrived) return 0;
    }
    __builtin_trap();  // a walk that never ends
  }
  return 0;
}

extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // The wall room: outer box, a dividing point, the wall, four way points around it related to
  // their neighbours, and a walk across the wall.
  std::vector<uint8_t> room = {0, 9, 4};
  auto put = [&](int v) {
    room.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    room.push_back(static_cast<uint8_t>(v & 0xFF));
  };
  for (int v : {0, 0, 400, 0, 400, 300, 0, 300, -32768, 0, 180, 50, 220, 50, 220, 250, 180, 250}) put(v);
  const int wayPoints[4][3] = {{100, 150, 255}, {200, 25, 60}, {300, 150, 255}, {200, 275, 110}};
  for (const auto& w : wayPoints) {
    put(w[0]);
    put(w[1]);
    room.push_back(static_cast<uint8_t>(w[2]));
  }
  for (int w = 0; w < 4; ++w) {
    room.push_back(2);
    room.push_back(static_cast<uint8_t>((w + 1) % 4));
    room.push_back(static_cast<uint8_t>((w + 3) % 4));
  }
  for (int v : {50, 150, 350, 150}) put(v);
  room.push_back(10);
  seeds.push_back(room);
}

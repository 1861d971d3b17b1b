// kestool path plain, scale plain: walking and scaling on a way system written as plain text.
//
// The report functions take a way system as plain values; the commands that read the way system
// and the scene from a project file use them the same way once projects can be loaded.
//
// Plain way-system text, one item per line ('#' starts a comment line):
//   border X,Y X,Y ... [| X,Y ...]     border points; '|' stands for the dividing point; lines append
//   point NAME X,Y SIZE [NAME ...]     a way point (SIZE -1 for none) and the way points it leads to;
//                                      the order of the point lines is the way system's point order
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/StringConv.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "ruvarero/walking/CharacterWalk.h"
#include "ruvarero/walking/WaySystemReader.h"
#include "tools/kestool/ProjectInput.h"
#include "tools/kestool/Tool.h"

namespace {

constexpr int kMaxSteps = 1000000;

bool ParseCoordinate(const std::string& word, int& value) {
  const auto v = ParseInt64(word);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return false;
  value = static_cast<int>(*v);
  return true;
}

bool ParsePointWord(const std::string& word, TPoint& point) {
  const size_t comma = word.find(',');
  if (comma == std::string::npos) return false;
  return ParseCoordinate(word.substr(0, comma), point.x) && ParseCoordinate(word.substr(comma + 1), point.y);
}

// Reads the plain way-system text; false with a message naming the line on any error.
bool ReadPlainWaySystem(const std::string& file, TWaySystem& ws, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "can't open " + file;
    return false;
  }
  struct TPending {
    int node;
    std::vector<std::string> targets;
    int line;
  };
  std::map<std::string, int> names;
  std::vector<TPending> pending;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::istringstream words(text);
    std::string keyword;
    if (!(words >> keyword) || keyword[0] == '#') continue;
    const std::string where = file + ":" + std::to_string(line) + ": ";
    if (keyword == "border") {
      for (std::string word; words >> word;) {
        TPoint p;
        if (word == "|") {
          ws.border.push_back(DIVIDING_POINT);
        } else if (ParsePointWord(word, p)) {
          ws.border.push_back(p);
        } else {
          error = where + "'" + word + "' is not a point X,Y";
          return false;
        }
      }
    } else if (keyword == "point") {
      std::string name, position, size;
      TPoint p;
      int sizeValue = 0;
      if (!(words >> name >> position >> size)) {
        error = where + "a point needs NAME X,Y SIZE";
        return false;
      }
      if (!ParsePointWord(position, p) || !ParseCoordinate(size, sizeValue)) {
        error = where + "bad position or size of point " + name;
        return false;
      }
      if (names.count(name)) {
        error = where + "point " + name + " is defined twice";
        return false;
      }
      const int node = ws.AddWayPoint(p, sizeValue);
      names[name] = node;
      TPending relation{node, {}, line};
      for (std::string target; words >> target;) relation.targets.push_back(target);
      pending.push_back(relation);
    } else {
      error = where + "unknown keyword '" + keyword + "'";
      return false;
    }
  }
  for (const TPending& p : pending) {
    for (const std::string& target : p.targets) {
      const auto it = names.find(target);
      if (it == names.end()) {
        error = file + ":" + std::to_string(p.line) + ": no point named " + target;
        return false;
      }
      ws.Relate(p.node, it->second);
    }
  }
  return true;
}

std::string PointText(const TPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

std::string FloatText(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

// What a character standing at `start` does when its destination becomes `destination`, and with
// a step distance the walk itself, one line per step.
int PrintWalkReport(const TWaySystem& ws, const TPoint& start, const TPoint& destination, std::optional<float> step) {
  CharacterPath path;
  const bool polygonMode = path.Build(ws);
  const TDestinationPlan plan = PlanDestination(path, polygonMode, start, destination, false, false);
  const char* mode = !polygonMode ? "waypoint" : path.UsedRouteSearch() ? "route" : "polygon";
  std::string points;
  for (const TPoint& p : path.GetPathPoints()) points += " " + PointText(p);
  std::printf("mode %s\nresult %d\npoints%s\nend %s\nhead_to_final %d\nstop_at_route_end %d\n", mode, plan.walk ? 1 : 0,
              points.c_str(), PointText(path.GetEndPoint()).c_str(), path.IsHeadToFinal() ? 1 : 0,
              path.IsStopAtRouteEnd() ? 1 : 0);
  if (!step || !plan.walk) return 0;
  TDoublePoint exact = ToDoublePoint(start);
  TPoint position = start;
  for (int i = 0; i < kMaxSteps; ++i) {
    const TWalkStep s = StepWalk(path, exact, position, *step);
    std::printf("%d %d %d\n", position.x, position.y, s.direction);
    if (s.arrived) return 0;
  }
  return ToolFail("the walk did not end within " + std::to_string(kMaxSteps) + " steps");
}

// Takes --step D out of the arguments; false (after the message) when it is malformed.
bool TakeStep(TToolArgs& rest, std::optional<float>& step) {
  std::string stepText;
  if (TakeOption(rest, "--step", stepText)) {
    const auto d = ParseDouble(stepText);
    if (!d || !(*d > 0.0) || *d > 1.0e6) {
      ToolFail("--step needs a distance above 0 (pixels per step)");
      return false;
    }
    step = static_cast<float>(*d);
  }
  return true;
}

// Loads the project IN and finds the named object of a table; 0 on success, else the exit status.
int LoadNamedObject(TToolArgs& rest, TKestruneGame& game, const std::string& name, TTableId table,
                    const char* what, TKesObjRef& object) {
  std::string password, error;
  TakeOption(rest, "--password", password);
  if (!LoadProjectInput(game, rest[0], FromUtf8(password), error)) return ToolFail(error);
  if (!game.FindObjectByName(FromUtf8(name), table, object)) return ToolFail(std::string("no ") + what + " named '" + name + "'");
  return 0;
}

int ParseWalkArguments(const TToolArgs& args, size_t first, TPoint& start, TPoint& destination) {
  if (!ParseCoordinate(args[first], start.x) || !ParseCoordinate(args[first + 1], start.y) ||
      !ParseCoordinate(args[first + 2], destination.x) || !ParseCoordinate(args[first + 3], destination.y))
    return ToolFail("SX SY DX DY must be whole numbers");
  return 0;
}

}  // namespace

KESTOOL_COMMAND(CmdPathPlain, "path plain", "FILE SX SY DX DY [--step D]",
                "walk on a plain-text way system: mode, path, end point (and each step)") {
  TToolArgs rest = args;
  std::optional<float> step;
  if (!TakeStep(rest, step)) return 1;
  if (rest.size() != 5) return ToolFail("usage: kestool path plain FILE SX SY DX DY [--step D]");
  TPoint start, destination;
  if (ParseWalkArguments(rest, 1, start, destination) != 0) return 1;
  TWaySystem ws;
  std::string error;
  if (!ReadPlainWaySystem(rest[0], ws, error)) return ToolFail(error);
  return PrintWalkReport(ws, start, destination, step);
}

KESTOOL_COMMAND(CmdScalePlain, "scale plain", "FILE X Y", "character size in percent at X,Y from a plain-text way system") {
  if (args.size() != 3) return ToolFail("usage: kestool scale plain FILE X Y");
  TPoint at;
  if (!ParseCoordinate(args[1], at.x) || !ParseCoordinate(args[2], at.y)) return ToolFail("X and Y must be whole numbers");
  TWaySystem ws;
  std::string error;
  if (!ReadPlainWaySystem(args[0], ws, error)) return ToolFail(error);
  CharacterScaleTable table;
  table.Build(ws.nodes, ws.points);
  std::printf("%s\n", FloatText(table.GetScale(at.y)).c_str());
  return 0;
}

KESTOOL_COMMAND(CmdPath, "path", "IN WAYSYSTEM SX SY DX DY [--step D] [--password P]",
                "walk on a way system of a game: mode, path, end point (and each step)") {
  TToolArgs rest = args;
  std::optional<float> step;
  if (!TakeStep(rest, step)) return 1;
  std::string password;
  TakeOption(rest, "--password", password);
  if (rest.size() != 6) return ToolFail("usage: kestool path IN WAYSYSTEM SX SY DX DY [--step D] [--password P]");
  TPoint start, destination;
  if (ParseWalkArguments(rest, 2, start, destination) != 0) return 1;
  if (!password.empty()) rest.insert(rest.end(), {"--password", password});
  TKestruneGame game;
  TKesObjRef waySystem;
  if (int rc = LoadNamedObject(rest, game, rest[1], eWaySystems, "way system", waySystem)) return rc;
  TWaySystem ws;
  if (!ReadWaySystem(waySystem, ws)) return ToolFail("cannot read way system '" + rest[1] + "'");
  return PrintWalkReport(ws, start, destination, step);
}

KESTOOL_COMMAND(CmdScale, "scale", "IN SCENE X Y [--password P]",
                "character size in percent at X,Y from the scene's current way system") {
  TToolArgs rest = args;
  std::string password;
  TakeOption(rest, "--password", password);
  if (rest.size() != 4) return ToolFail("usage: kestool scale IN SCENE X Y [--password P]");
  TPoint at;
  if (!ParseCoordinate(rest[2], at.x) || !ParseCoordinate(rest[3], at.y)) return ToolFail("X and Y must be whole numbers");
  if (!password.empty()) rest.insert(rest.end(), {"--password", password});
  TKestruneGame game;
  TKesObjRef scene;
  if (int rc = LoadNamedObject(rest, game, rest[1], eScenes, "scene", scene)) return rc;
  TWaySystem ws;
  ReadWaySystem(scene.GetLink(TGameXML::SceneCurrentWaySystem), ws);  // none: no scaling entries
  CharacterScaleTable table;
  table.Build(ws.nodes, ws.points);
  std::printf("%s\n", FloatText(table.GetScale(at.y)).c_str());
  return 0;
}

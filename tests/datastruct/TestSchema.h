// A tiny schema of our own for the database tests: a game object and five tables with one
// field of every value type, owned and plain links, an active table and a savegame-only table.
#pragma once

#include "datastruct/Kestrune.h"

// Table ids.
enum : int { kScenes = 0, kObjects = 1, kChildren = 2, kActives = 3, kSaveOnly = 4, kTestTableCount = 5 };

// Field ids (also their XML name ids).
enum : int {
  fGameInt = 101,
  fGameScenes = 102,   // t_links, owned scenes
  fGameObjects = 103,  // t_links, owned objects
  fGameName = 104,     // t_string
  fSceneInt = 111,
  fSceneFloat = 112,
  fSceneString = 113,
  fScenePath = 114,
  fScenePoint = 115,
  fSceneRect = 116,
  fSceneSprite = 117,
  fSceneBool = 118,
  fSceneInts = 119,
  fSceneFloats = 120,
  fScenePoints = 121,
  fSceneRects = 122,
  fSceneStrings = 123,
  fScenePaths = 124,
  fSceneSprites = 125,
  fSceneTexts = 126,
  fSceneObjects = 127,    // t_links, owned objects
  fSceneLink = 128,       // t_link, plain reference to an object
  fSceneLinks = 129,      // t_links, plain references to objects
  fSceneOwnedLink = 130,  // t_link, owned child
  fObjectInt = 141,
  fObjectChildren = 142,  // t_links, owned children
  fObjectRef = 143,       // t_link, plain reference to a scene
  fObjectRefs = 144,      // t_links, plain references to objects
  fChildInt = 151,
  fChildKids = 152,  // t_links, owned children
  fActiveTarget = 161,
  fActiveInt = 162,
  fSaveInt = 171,
};

// Element name ids.
enum : int { eRoot = 100, eGame = 105, eScene = 110, eObject = 140, eChild = 150, eActive = 160, eSaveOnly = 170 };

// The scene create callback sets SceneInt to this value.
inline constexpr int kSceneCreateValue = 7;

// Registers the XML names 1..180 once per process.
void RegisterTestXMLNames();
// Fills every test type group for the pair of versions (clears the registry first).
void RegisterTestSchema(int fileVersion, int programVersion);

TTypeGroup& GameTestGroup();
TTypeGroup& TestGroup(int tableId);

class TTestDatabase : public TKestrune {
 public:
  TTestDatabase();
  ~TTestDatabase() override = default;
  void RegisterTables(int dataVersion) override { RegisterTestSchema(dataVersion, 178); }
};

// Switches run-time mode on for the lifetime of the guard.
class TRuntimeModeGuard {
 public:
  explicit TRuntimeModeGuard(bool on) : m_old(IsRuntimeMode()) { SetRuntimeMode(on); }
  ~TRuntimeModeGuard() { SetRuntimeMode(m_old); }

 private:
  bool m_old;
};

// Records every notification it gets.
class TRecordingHandler : public TEventHandlerInterface {
 public:
  struct TCall {
    int kind;
    TFieldId field;
    TKestruneObject* object;
  };
  void OnEvent(int kind, TFieldId field, TKestruneObject* object) override {
    calls.push_back({kind, field, object});
    if (onEvent) onEvent(kind, field, object);
  }
  std::vector<TCall> calls;
  std::function<void(int, TFieldId, TKestruneObject*)> onEvent;
};

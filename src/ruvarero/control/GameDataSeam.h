// The game control's access to the game data: the game container, the project database and the
// fields of its game object. Until the container manager, the project database and the game
// schema are part of the player, this interface is the seam between them and the game control:
// the process-wide instance is a stand-in that opens nothing, and tests install their own.
#pragma once

#include <memory>
#include <string>

#include "datastruct/ObjectId.h"

class TSignalSlot;

struct TPartContainerNames {
  int gameCount = 0;
  std::wstring gameName;
  int sceneCount = 0;
  std::wstring sceneName;
  int characterCount = 0;
  std::wstring characterName;
  int interfaceCount = 0;
  std::wstring interfaceName;
  int movieCount = 0;
  std::wstring movieName;
};

class TGameDataSeam {
 public:
  virtual ~TGameDataSeam() = default;

  // Container manager.
  virtual bool OpenGameContainer(const std::wstring& path, const std::wstring& password) = 0;
  virtual int GetGameContainerEntryCount() = 0;
  virtual void OpenPartContainers(const std::wstring& gamePath, const std::wstring& password,
                                  const TPartContainerNames& names) = 0;
  virtual void FreePartContainers() = 0;

  // Project database: mode 0 pre-loads, mode 1 loads for play (with the version upgrade).
  virtual bool LoadProject(const std::wstring& fileName, const std::wstring& password, int mode,
                           TSignalSlot* progress) = 0;

  // Fields of the game object by their XML names; the empty value when there is no game object.
  virtual bool HasGameObject() = 0;
  virtual std::wstring GetGameString(const char* field) = 0;
  virtual std::wstring GetGamePath(const char* field) = 0;
  virtual int GetGameInt(const char* field) = 0;
  virtual bool GetGameBool(const char* field) = 0;
  virtual TPoint GetGamePoint(const char* field) = 0;
};

// The process-wide game data access; never null.
TGameDataSeam& GetGameData();
// Installs another access (tests); null restores the built-in stand-in.
void SetGameData(std::unique_ptr<TGameDataSeam> data);

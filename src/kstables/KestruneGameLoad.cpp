// Loading a game: the project data (read, upgraded from an older data version, the schema
// registered for 178 again and the old values freed) and the game state of savegames (read on
// top of the project and upgraded from the savegame's version).
#include <wx/event.h>

#include <system_error>

#include "baselib/ComposedFile.h"
#include "baselib/Format.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "datastruct/LoadSaveProgressEvent.h"
#include "kstables/KestruneGame.h"
#include "kstables/ProjectUpgrade.h"

namespace {

using G = TGameXML;

void SendProgress(wxEvtHandler* receiver, const wchar_t* key) {
  if (!receiver) return;
  LoadSaveProgressEvent event;
  event.SetKey(key);
  receiver->ProcessEvent(event);
}

// The oldest savegame version whose running animations the upgrade knows how to treat.
constexpr int kOldestSavegameVersion = 42;

}  // namespace

bool TKestruneGame::LoadGame(const std::filesystem::path& fileName, const std::wstring& password, TLoadMode mode,
                             bool changeDirectory, TSignalSlot* signalSlot, wxEvtHandler* progressReceiver) {
  // The file is opened by its absolute path, made before the working folder may change, so that
  // nothing read now or later (pictures on the loading thread) depends on the working folder.
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(fileName, ec);
  if (ec || path.empty()) path = fileName;
  if (changeDirectory) {
    if (!std::filesystem::exists(path, ec)) {
      KES_LOG_ERROR("The game file %s does not exist", path.string());
      return false;
    }
    std::filesystem::current_path(path.parent_path(), ec);
    if (ec) KES_LOG_WARNING("Cannot change the working folder to %s: %s", path.parent_path().string(), ec.message());
  }

  SendProgress(progressReceiver, L"ProgressLoad");
  int32_t version = -1;
  if (!Load(path, password, kLoadProject, mode, &version, signalSlot, progressReceiver)) return false;

  SendProgress(progressReceiver, L"ProgressUpdateVersion");
  const bool ok = UpdateVersion(version, mode == kLoadFull);
  SendProgress(progressReceiver, L"ProgressLoadFinalizing");
  if (version != kGameDataVersion) {
    RegisterTables(kGameDataVersion);
    FreeOldVersionValues();
  }
  SetModified(false);
  return ok;
}

bool TKestruneGame::LoadSavegame(const std::filesystem::path& fileName, const std::wstring& password) {
  // A container entry name is found by its ending whatever comes before it; a plain file by its
  // absolute path, as with LoadGame.
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(fileName, ec);
  if (ec || path.empty()) path = fileName;
  int32_t version = -1;
  if (!Load(path, password, kLoadSavegame, kLoadFull, &version, nullptr, nullptr)) return false;
  return UpdateSavegameVersion(version);
}

std::wstring TKestruneGame::GetSavegameStateName(int slot) { return FromUtf8(KesFormat("ktp_savedata%d.xml", slot)); }

std::wstring TKestruneGame::GetSavegameStateEntryName(int slot) {
  return MakeEntryName(GetSavegameStateName(slot), kContainerSavegame, -1, 0);
}

bool TKestruneGame::UpdateSavegameVersion(int version) {
  TKesObjRef game = GetGameObject();
  auto forEach = [this](TTableId table, auto&& f) {
    TObjectRefList objects;
    objects.FromTable(*this, table);
    for (TKestruneObject* object : objects) {
      TKesObjRef handle(object);
      f(handle);
    }
  };

  // Savegames before version 42 stored the play direction of running animations with the
  // animation definitions; there is no field of the running animations to carry it into, so such
  // savegames load without it.
  if (version < kOldestSavegameVersion)
    KES_LOG_WARNING(
        "Savegame of data version %d (older than %d): running animations keep their default play direction",
        version, kOldestSavegameVersion);
  if (version < 47) {
    forEach(eCharacters, [](TKesObjRef& c) {
      c.SetInt(G::CharacterAlpha, 100, TWriteMode::kSilent);
      c.SetInt(G::CharacterDestAlpha, 100, TWriteMode::kSilent);
      c.SetInt(G::CharacterTimeToDestAlpha, 0, TWriteMode::kSilent);
    });
    game.SetInt(G::GameSceneBrightness, 100, TWriteMode::kNotifyOnChange);
  }
  if (version < 50) game.SetBool(G::GameScrollCenterCharacter, true, TWriteMode::kSilent);
  if (version < 59) game.SetInt(G::GameTextOutput, 0, TWriteMode::kSilent);
  if (version < 125)
    forEach(eActiveTexts, [](TKesObjRef& text) { SetLinkTo(text, G::TextOwner, text.GetLink(G::TextSpeaker)); });
  if (version < 133)
    forEach(eActiveAnimations, [](TKesObjRef& a) { a.SetBool(G::AnimationStartedByUser, true, TWriteMode::kSilent); });
  if (version < 155)
    forEach(eActiveTexts, [](TKesObjRef& text) { text.SetInt(G::TextAlignment, 0, TWriteMode::kSilent); });
  return true;
}

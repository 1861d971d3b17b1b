/*
 * Describes six game-client script commands in one static table of help texts and forwards each
 * command's parsed arguments to a TGameClientSDK through thin Redo wrappers. The syntax builder in
 * GameClientPlayerCommands looks entries up by Lua name through GetGameClientCommandTexts, and
 * each command's Redo calls the matching wrapper. Every wrapper checks for a null client pointer
 * first and then returns the failure value its text documents: false, or -1 for a stat.
 * GetGameClientProperty maps three property names to client state codes and asks IsActive.
 */
#include "ruvarero/control/commands/GameClientCommands.h"

#include "ruvarero/control/GameClientSDK.h"

namespace {

// Appended by literal concatenation to five of the six descriptions, all but initGameClient, and
// undefined right after the table so the name stays local to it.
#define KES_CLIENT_NOTE                                                                                     \
  "\n\nNote: this command only works if the steam_api/gog galaxy library was loaded and if a steam / gog " \
  "galaxy account for your game exists."

// Each args array holds four slots; the empty {} after the last declaration leaves kind null,
// which ends BuildSyntax's walk. initGameClient and setGameClientAchievement already fill three
// slots plus that terminator.
const TGameClientCommandText kTexts[] = {
    {"getGameClientAchievement",
     "CmdGetGameClientAchievement",
     "4.1",
     "Gets current state of an achievement." KES_CLIENT_NOTE,
     {{"arg", "apiName", "string", true,
       "The name of the requested achievement. This is the API name specified in the steam / gog galaxy account."},
      {"result", "achievement", "bool", false,
       "True/false depending if the achievement is set or not, false if the operation failed."},
      {}}},
    {"getGameClientStat",
     "CmdGetGameClientStat",
     "4.1",
     "Returns the requested game client stat." KES_CLIENT_NOTE,
     {{"arg", "apiName", "string", true,
       "The name of the requested stat. This is the API name specified in the steam account."},
      {"result", "stat", "int", false, "The integer value of the stat or -1 if the stat could not be retrieved."},
      {}}},
    {"initGameClient",
     "CmdInitGameClient",
     "4.1",
     "Init the gog galaxy client with the given values.\n\nNote: this command only works for the gog galaxy client!",
     {{"arg", "clientID", "string", true, "gog galaxy clientID."},
      {"arg", "clientSecret", "string", true, "gog galaxy clientSecret."},
      {"result", "success", "bool", false,
       "True if the gog galaxy successfully initialized, false if the initialized fails."},
      {}}},
    {"resetGameClientStats",
     "CmdResetGameClientStats",
     "4.1",
     "Resets all game clients stats." KES_CLIENT_NOTE,
     {{"arg", "resetAchievements", "bool", false,
       "If true all achievements will be cleared, otherwise only all stats will be reset. Default value is false | "
       "on gog galaxy Default value is always true."},
      {"result", "success", "bool", false,
       "True if the stats were cleared successfully, false if the operation failed."},
      {}}},
    {"setGameClientAchievement",
     "CmdSetGameClientAchievement",
     "4.1",
     "Sets an achievement to done." KES_CLIENT_NOTE,
     {{"arg", "apiName", "string", true,
       "The name of the achievement to set. This is the API name specified in the steam / gog galaxy account."},
      {"flag", "clear/clr", "bool", false, "If true the achievement will be cleared. Default value is false."},
      {"result", "success", "bool", false,
       "True if the achievement was set successfully, false if the operation failed."},
      {}}},
    {"setGameClientStat",
     "CmdSetGameClientStat",
     "4.1",
     "Sets the specified steam/gog galaxy stat to the given value." KES_CLIENT_NOTE,
     {{"arg", "apiName", "string", true,
       "The name of the stat to set. This is the API name specified in the steam/gog galaxy account."},
      {"arg", "value", "int", true, "Stat will be set to this value."},
      {"result", "success", "bool", false, "True if the value was set successfully, false if the operation failed."},
      {}}},
};
#undef KES_CLIENT_NOTE

}  // namespace

const TGameClientCommandText* GetGameClientCommandTexts(int& count) {
  // Computed from the array size at compile time, so adding an entry to kTexts updates the count;
  // here it is 6.
  count = static_cast<int>(sizeof(kTexts) / sizeof(kTexts[0]));
  return kTexts;
}

bool RedoGetGameClientAchievement(TGameClientSDK* clients, const std::wstring& apiName) {
  // A null holder answers false without calling anything, the value the text documents for a
  // failed operation.
  return clients ? clients->GetAchievement(apiName) : false;
}

int32_t RedoGetGameClientStat(TGameClientSDK* clients, const std::wstring& apiName) {
  // -1 without a holder, matching the failure value in the stat's result text.
  return clients ? clients->GetStat(apiName) : -1;
}

bool RedoInitGameClient(TGameClientSDK* clients, const std::wstring& clientId, const std::wstring& clientSecret) {
  // Only the Galaxy client is initialised; the id and secret are passed by reference straight
  // through.
  return clients ? clients->InitGalaxy(clientId, clientSecret) : false;
}

bool RedoResetGameClientStats(TGameClientSDK* clients, bool resetAchievements) {
  return clients ? clients->ResetStats(resetAchievements) : false;
}

bool RedoSetGameClientAchievement(TGameClientSDK* clients, const std::wstring& apiName, bool clear) {
  // The null check comes first so neither ClearAchievement nor SetAchievement runs; clear true
  // picks ClearAchievement, false SetAchievement.
  if (!clients) return false;
  return clear ? clients->ClearAchievement(apiName) : clients->SetAchievement(apiName);
}

bool RedoSetGameClientStat(TGameClientSDK* clients, const std::wstring& apiName, int32_t value) {
  return clients ? clients->SetStat(apiName, value) : false;
}

bool GetGameClientProperty(TGameClientSDK* clients, const std::wstring& name, bool& value) {
  int state;
  // The name is matched before the holder is looked at: an unknown name returns false and leaves
  // value untouched even with a null holder, while "galaxy_ready" with a null holder returns true
  // and sets value to false.
  if (name == L"steam_initialized")
    state = eGameClientSteamInitialized;
  else if (name == L"galaxy_initialized")
    state = eGameClientGalaxyInitialized;
  else if (name == L"galaxy_ready")
    state = eGameClientGalaxyReady;
  else
    return false;
  value = clients ? clients->IsActive(state) : false;
  return true;
}

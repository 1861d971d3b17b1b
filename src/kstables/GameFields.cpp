// Fields of the game object: the game's global settings, the link lists of its tables, and the
// run-time state that savegames keep; with the defaults of a new game object and the values that
// are reset when a game object is read from a file.
#include <ctime>
#include <random>
#include <string>

#include "baselib/Format.h"
#include "baselib/StringConv.h"
#include "datastruct/KesObjRef.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameSchema.h"
#include "kstables/GameValues.h"
#include "kstables/SchemaRows.h"

namespace {

// One schema row per field of the game object, with its TGameXML field named in the trailing
// comment; the same array is handed to AddSchemaFields at registration and returned by GameRows,
// so both see identical rows in identical order.
const TSchemaField kGameFields[] = {
    {370, t_string, eNoTable, kP, 35, -1, -1, -1},                    // GameId
    {537, t_string, eNoTable, kS, 1, -1, -1, -1},                     // GameSaveGameName
    {117, t_links, eScenes, kP, 1, -1, -1, -1},                       // GameSceneLinks
    {118, t_links, eCharacters, kP, 1, -1, -1, -1},                   // GameCharacterLinks
    {662, t_links, eInterfaces, kP, 99, -1, -1, -1},                  // GameInterfaces
    {120, t_links, eFonts, kP, 1, -1, -1, -1},                        // GameFontLinks
    {259, t_links, eLanguages, kP, 23, -1, -1, -1},                   // GameLanguages
    {121, t_link, eNoTable, kP, 1, -1, -1, -1},                       // GameFirstScene
    {349, t_links, eObjects, kP, 26, -1, -1, -1},                     // GameItems
    {358, t_link, eNoTable, kP, 26, -1, -1, -1},                      // GameLoading
    {124, t_string, eNoTable, kP, 1, -1, -1, -1},                     // GameDescription
    {125, t_string, eNoTable, kP, 1, -1, -1, -1},                     // GameAbout
    {126, t_point, eNoTable, kP, 1, -1, -1, -1},                      // GameWindowResolution
    {215, t_links, eCursors, kP, 8, -1, -1, -1},                      // GameCursors
    {224, t_path, eNoTable, kP, 15, -1, -1, -1},                      // GameIntro
    {244, t_int, eNoTable, kPS, 21, -1, 100, -1},                     // GameCommandBehaviour
    {234, t_int, eNoTable, kPS, 17, -1, 47, -1},                      // GameFadeDelay
    {246, t_int, eNoTable, kPS, 22, -1, 100, -1},                     // GameScrollSpeed
    {247, t_bool, eNoTable, kP, 22, -1, -1, -1},                      // GameFullScreenIntro
    {303, t_link, eNoTable, kP, 23, -1, -1, -1},                      // GameFirstCharacter
    {304, t_int, eNoTable, kPS, 23, 171, 100, 171},                   // GameRightMouseClick
    {305, t_bool, eNoTable, kPS, 23, -1, 100, -1},                    // GameDraggableItems
    {306, t_link, eNoTable, kPS, 23, -1, 100, -1},                    // GameStandardLanguage
    {318, t_links, eActions, kP, 23, -1, -1, -1},                     // GameActions
    {368, t_link, eNoTable, kP, 34, -1, -1, -1},                      // GameStartAction
    {337, t_link, eNoTable, kP, 24, -1, -1, -1},                      // GameRightClickAction
    {369, t_string, eNoTable, kP, 35, -1, -1, -1},                    // GameReserved
    {377, t_int, eNoTable, kPS, 37, -1, 100, -1},                     // GameHoldTime
    {378, t_int, eNoTable, kPS, 37, 171, 100, 171},                   // GameLeftMouseDblClick
    {379, t_link, eNoTable, kP, 37, -1, -1, -1},                      // GameLeftDblClickAction
    {380, t_int, eNoTable, kPS, 37, 171, 100, 171},                   // GameLeftMouseHold
    {381, t_link, eNoTable, kP, 37, -1, -1, -1},                      // GameLeftHoldAction
    {385, t_int, eNoTable, kPS, 39, 171, 100, 171},                   // GameLeftMouseHolding
    {386, t_link, eNoTable, kP, 39, -1, -1, -1},                      // GameLeftHoldingAction
    {448, t_links, eParticleContainers, kP, 41, -1, -1, -1},          // GameParticleContainerLinks
    {547, t_int, eNoTable, kPS, 44, -1, 47, -1},                      // GameFadeEffect
    {548, t_int, eNoTable, kP, 45, -1, -1, -1},                       // GameMinificationFilter
    {549, t_int, eNoTable, kP, 45, -1, -1, -1},                       // GameMagnificationFilter
    {468, t_link, eNoTable, kS, 1, -1, -1, -1},                       // GameCurrentCharacter
    {469, t_link, eNoTable, kS, 1, -1, -1, -1},                       // GameCurrentScene
    {470, t_point, eNoTable, kS, 1, -1, -1, -1},                      // GameScrollPosition
    {471, t_point, eNoTable, kS, 1, -1, -1, -1},                      // GameScrollToPoint
    {472, t_bool, eNoTable, kS, 1, -1, -1, -1},                       // GameScrollTo
    {473, t_int, eNoTable, kS, 1, -1, -1, -1},                        // GameScrollDirectionHorizontal
    {474, t_int, eNoTable, kS, 1, -1, -1, -1},                        // GameScrollDirectionVertical
    {475, t_bool, eNoTable, kS, -1, -1, -1, 99},                      // GameWaitForDialogSelection
    {476, t_link, eNoTable, kS, 1, -1, -1, -1},                       // GameDialog
    {477, t_link, eNoTable, kS, 1, -1, -1, -1},                       // GameCurrentText
    {478, t_links, eNoTable, kS, -1, -1, 1, 99},                      // GameBackgroundTexts
    {628, t_bool, eNoTable, kPS, 100, -1, 100, -1},                   // GameAutoHideInterfacesInMenu
    {479, t_bool, eNoTable, kS, 1, -1, -1, -1},                       // GameHideInterfaces
    {480, t_bool, eNoTable, kS, 1, -1, -1, -1},                       // GameHideCursor
    {481, t_link, eNoTable, kS, 1, -1, -1, -1},                       // GameDialogAction
    {482, t_link, eNoTable, kS, -1, -1, 99, -1},                      // GameCurrentDialogAction
    {483, t_link, eNoTable, kS, 1, -1, -1, -1},                       // GameDestinationCommand
    {484, t_link, eNoTable, kS, 1, -1, -1, -1},                       // GameDestinationItem
    {485, t_bool, eNoTable, kS, 1, -1, -1, -1},                       // GameDestinationItemPicked
    {615, t_int, eNoTable, kS, -1, -1, 100, -1},                      // GameDestinationEvent
    {486, t_link, eNoTable, kS, 1, -1, -1, -1},                       // GameSavedObject
    {556, t_int, eNoTable, kS, -1, -1, 47, 99},                       // GameSceneBrightness
    {487, t_bool, eNoTable, kS, -1, -1, -1, 47},                      // GameObjectSaved
    {561, t_bool, eNoTable, kS, -1, -1, 50, -1},                      // GameScrollCenterCharacter
    {611, t_link, eNoTable, kS, -1, -1, 100, -1},                     // GameScrollCharacter
    {562, t_int, eNoTable, kP, 51, 171, -1, -1},                      // GameLeftMouseClick
    {563, t_link, eNoTable, kP, 51, -1, -1, -1},                      // GameLeftClickAction
    {565, t_bool, eNoTable, kPS, 52, -1, 100, -1},                    // GameAlwaysAllowSkipText
    {578, t_bool, eNoTable, kPS, 55, -1, 100, -1},                    // GameExecuteActionsDuringDialog
    {579, t_link, eNoTable, kS, -1, -1, 56, -1},                      // GameHiddenDialog
    {582, t_bool, eNoTable, kP, 58, -1, -1, -1},                      // GameAlignCharacterOnImExecution
    {583, t_int, eNoTable, kS, -1, -1, 59, -1},                       // GameTextOutput
    {616, t_path, eNoTable, kPS, 99, -1, 169, -1},                    // GameComposedFile
    {617, t_int, eNoTable, kP, 99, -1, -1, -1},                       // GameSceneComposedFiles
    {618, t_path, eNoTable, kP, 99, -1, -1, -1},                      // GameSceneComposedFile
    {619, t_int, eNoTable, kP, 100, -1, -1, -1},                      // GameCharacterComposedFiles
    {620, t_path, eNoTable, kP, 100, -1, -1, -1},                     // GameCharacterComposedFile
    {621, t_int, eNoTable, kP, 100, -1, -1, -1},                      // GameMovieComposedFiles
    {622, t_path, eNoTable, kP, 100, -1, -1, -1},                     // GameMovieComposedFile
    {627, t_string, eNoTable, kP, 100, -1, -1, -1},                   // GameVersion
    {610, t_link, eNoTable, kS, -1, -1, 100, -1},                     // GameActiveCommand
    {588, t_int, eNoTable, kPS, 99, -1, 116, -1},                     // GameDrawActionText
    {589, t_link, eNoTable, kPS, 99, -1, 139, -1},                    // GameActionTextFont
    {590, t_rect, eNoTable, kP, 99, -1, -1, -1},                      // GameActionTextRect
    {629, t_bool, eNoTable, kP, 99, -1, -1, -1},                      // GameQuake
    {630, t_int, eNoTable, kS, -1, -1, 99, -1},                       // GameQuakeForce
    {631, t_int, eNoTable, kS, -1, -1, 99, -1},                       // GameQuakeSpeed
    {592, t_int, eNoTable, kPS, 99, -1, 99, -1},                      // GameSpeakerTextAlignment
    {593, t_int, eNoTable, kPS, 99, -1, 99, -1},                      // GameTextAlignment
    {633, t_link, eNoTable, kS, -1, -1, 99, -1},                      // GameCutsceneAction
    {642, t_bool, eNoTable, kP, 99, -1, -1, -1},                      // GameKeepCharacterSpritesDuringMenus
    {643, t_int, eNoTable, kP, 99, -1, -1, -1},                       // GameDisableInteractionDuringAnim
    {646, t_int, eNoTable, kS, -1, -1, 99, -1},                       // GameTextSpeed
    {651, t_links, eScripts, kP, 100, -1, -1, -1},                    // GameScriptLinks
    {661, t_links, eInterfaceClasses, kP, 114, -1, -1, -1},           // GameInterfaceClasses
    {667, t_int, eNoTable, kS, -1, -1, 119, -1},                      // GameHorizontalScrollDistance
    {668, t_int, eNoTable, kS, -1, -1, 119, -1},                      // GameVerticalScrollDistance
    {669, t_int, eNoTable, kP, 118, -1, -1, -1},                      // GamePictureCacheSize
    {670, t_int, eNoTable, kP, 119, -1, -1, -1},                      // GameInterfaceComposedFiles
    {671, t_path, eNoTable, kP, 119, -1, -1, -1},                     // GameInterfaceComposedFile
    {682, t_int, eNoTable, kP, 121, -1, -1, -1},                      // GameGameComposedFiles
    {683, t_path, eNoTable, kP, 121, -1, -1, -1},                     // GameGameComposedFile
    {685, t_link, eNoTable, kP, 125, -1, -1, -1},                     // GameObjectFont
    {686, t_link, eNoTable, kS, -1, -1, 126, -1},                     // GameUsedItem
    {687, t_link, eNoTable, kS, -1, -1, 126, -1},                     // GameCurrentObject
    {689, t_int, eNoTable, kS, -1, -1, 132, -1},                      // GameCursorHorizontalScrollDistance
    {690, t_int, eNoTable, kS, -1, -1, 132, -1},                      // GameCursorVerticalScrollDistance
    {699, t_bool, eNoTable, kP, 134, -1, -1, -1},                     // GameVideosEncrypted
    {700, t_string, eNoTable, kP, 136, -1, -1, -1},                   // GameCompanyName
    {701, t_string, eNoTable, kP, 136, -1, -1, -1},                   // GameGameName
    {702, t_int, eNoTable, kS, -1, -1, 59, -1},                       // GameObjectTextOutput
    {717, t_links, eModels, kP, 141, 144, -1, -1},                    // GameModelLinks
    {730, t_bool, eNoTable, kS, -1, -1, 146, -1},                     // GameUsedItemPicked
    {731, t_int, eNoTable, kP, 147, -1, -1, -1},                      // GamePreloadPicThreads
    {732, t_int, eNoTable, kP, 147, -1, -1, -1},                      // GamePreloadedPicBufferSize
    {733, t_int, eNoTable, kP, 147, -1, -1, -1},                      // GamePicBufferSize
    {735, t_link, eNoTable, kPS, 151, -1, 150, 151},                  // GameVideoSubtitleFont
    {736, t_point, eNoTable, kPS, 151, -1, 150, 151},                 // GameVideoSubtitlePosition
    {737, t_string, eNoTable, kPS, 151, -1, 150, 151},                // GameVideoSubtitleLanguage
    {738, t_string, eNoTable, kPS, 151, -1, 150, 151},                // GameVideoAudioLanguage
    {739, t_int, eNoTable, kP, 151, 154, -1, -1},                     // GamePreallocatedTextures3Bpt
    {740, t_int, eNoTable, kP, 151, 154, -1, -1},                     // GamePreallocatedTextures4Bpt
    {743, t_int, eNoTable, kP, 154, -1, -1, -1},                      // GamePreallocatedTextures
    {745, t_bool, eNoTable, kP, 156, -1, -1, -1},                     // GameNearestNeighborInterpolation
    {755, t_link, eNoTable, kS, -1, -1, 162, -1},                     // GameSpeechLanguage
    {758, t_int, eNoTable, kPS, 173, -1, 164, -1},                    // SpeakerSoundPanFactor
    {759, t_string, eNoTable, kS, -1, -1, 166, -1},                   // GameRegisteredEventHandlers
    {763, t_bool, eNoTable, kPS, 169, -1, 169, -1},                   // GameShowBlackScreenAfterVideo
    {764, t_path, eNoTable, kP, 170, -1, -1, -1},                     // GameSavegameScreenshot
    {766, t_link, eNoTable, kP, 171, -1, -1, -1},                     // GameMiddleClickAction
    {767, t_link, eNoTable, kP, 171, -1, -1, -1},                     // GameMouseWheelUpAction
    {768, t_link, eNoTable, kP, 171, -1, -1, -1},                     // GameMouseWheelDownAction
    {780, t_int, eNoTable, kP, 173, -1, -1, -1},                      // GameLeftHoldBehaviour
    {781, t_int, eNoTable, kP, 173, -1, -1, -1},                      // GameMiddleClickBehaviour
    {782, t_int, eNoTable, kP, 173, -1, -1, -1},                      // GameRightClickBehaviour
    {787, t_int, eNoTable, kS, -1, -1, 173, -1},                      // GameShaderExclude
    {788, t_path, eNoTable, kP, 175, -1, -1, -1},                     // GameVideoPauseScreen
    {790, t_bool, eNoTable, kP, 177, -1, -1, -1},                     // GameExecuteCalledActionImmediately
};

// Create callback of the game object.
void SetGameDefaults(TKestruneObject* object) {
  TKesObjRef game(object);
  TKestrune* db = game.GetKestrune();
  // Without a database the callback returns before any write, so even the plain field defaults
  // below are not set.
  if (!db) return;

  // Creates the game's Loadings object under the game in its GameLoading field.
  db->CreateObject(eLoadings, game, TGameXML::GameLoading);

  // These defaults are written with kSilent, whereas the interface class names below use
  // kNotifyOnChange.
  game.SetInt(TGameXML::GameFadeDelay, 600, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameFadeEffect, kFadeInAndOut, TWriteMode::kSilent);
  game.SetPoint(TGameXML::GameWindowResolution, TPoint{640, 480}, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameScrollSpeed, 300, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameHoldTime, 600, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameMinificationFilter, 0, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameMagnificationFilter, 0, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameLeftHoldBehaviour, 0, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameMiddleClickBehaviour, 0, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameRightClickBehaviour, 0, TWriteMode::kSilent);

  // A new game gets one language, created in the GameLanguages list and then linked as the
  // standard language; it has to exist before the link can be added.
  TKesObjRef language = db->CreateObject(eLanguages, game, TGameXML::GameLanguages);
  game.AddLink(TGameXML::GameStandardLanguage, language, TLinkNotify::kQuiet);

  game.SetInt(TGameXML::GameCommandBehaviour, 2, TWriteMode::kSilent);
  game.SetBool(TGameXML::GameAlwaysAllowSkipText, false, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameDrawActionText, 1, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameSceneComposedFiles, 0, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameCharacterComposedFiles, 0, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameInterfaceComposedFiles, 0, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameGameComposedFiles, 0, TWriteMode::kSilent);
  // Movie composed files start at 2, while the scene, character, interface and game counts above
  // start at 0.
  game.SetInt(TGameXML::GameMovieComposedFiles, 2, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameSpeakerTextAlignment, 0, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameTextAlignment, 2, TWriteMode::kSilent);
  game.SetBool(TGameXML::GameKeepCharacterSpritesDuringMenus, true, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameDisableInteractionDuringAnim, 0, TWriteMode::kSilent);
  game.SetBool(TGameXML::GameAutoHideInterfacesInMenu, true, TWriteMode::kSilent);

  static const wchar_t* const kInterfaceClassNames[] = {L"MainInterface", L"Inventory", L"SecondaryInterface",
                                                        L"OptionsInterface", L"Miscellaneous"};
  // Each pass creates a new interface class object in GameInterfaceClasses, so a new game has five
  // classes in the order of this array, each named from it.
  for (const wchar_t* name : kInterfaceClassNames) {
    TKesObjRef interfaceClass = db->CreateObject(eInterfaceClasses, game, TGameXML::GameInterfaceClasses);
    interfaceClass.SetString(TGameXML::InterfaceClassName, name, TWriteMode::kNotifyOnChange);
  }

  // More plain defaults, written silently as above.
  game.SetInt(TGameXML::GamePictureCacheSize, 40, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameCursorHorizontalScrollDistance, 5, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameCursorVerticalScrollDistance, 5, TWriteMode::kSilent);
  game.SetInt(TGameXML::GamePreloadPicThreads, 3, TWriteMode::kSilent);
  game.SetInt(TGameXML::GamePreloadedPicBufferSize, 16384, TWriteMode::kSilent);
  game.SetInt(TGameXML::GamePicBufferSize, 120000, TWriteMode::kSilent);
  game.SetInt(TGameXML::SpeakerSoundPanFactor, 8, TWriteMode::kSilent);
  game.SetBool(TGameXML::GameExecuteCalledActionImmediately, true, TWriteMode::kSilent);

  // The game's id: the first number of a generator seeded with the local time in seconds, so two
  // games made within the same second share it.
  std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
  // minstd_rand yields values below 2^31 - 1, so the mask leaves them unchanged and the cast gives
  // a non-negative int; with a seed of 1 the first value is 48271.
  const int id = static_cast<int>(generator() & 0x7FFFFFFF);
  // The id is kept as decimal text, for example "48271".
  game.SetString(TGameXML::GameId, FromUtf8(KesFormat("%d", id)), TWriteMode::kSilent);
}

// Load callback of the game object: run-time state that a loaded game starts without.
int ResetGameRuntimeValues(TKestruneObject* object) {
  // None of these fields is set by SetGameDefaults; this callback writes them silently and always
  // returns 0.
  TKesObjRef game(object);
  game.SetInt(TGameXML::GameTextOutput, 0, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameObjectTextOutput, 0, TWriteMode::kSilent);
  game.SetBool(TGameXML::GameHideCursor, false, TWriteMode::kSilent);
  game.SetBool(TGameXML::GameHideInterfaces, false, TWriteMode::kSilent);
  game.SetBool(TGameXML::GameQuake, false, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameTextSpeed, 100, TWriteMode::kSilent);
  game.SetPoint(TGameXML::GameVideoSubtitlePosition, TPoint{-1, -1}, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameShaderExclude, kShaderExcludeNothing, TWriteMode::kSilent);
  return 0;
}

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const TSchemaField> GameRows() { return kGameFields; }

// Adds every row to the game type group, passing both version numbers through, and then installs
// the create and load callbacks on the same group.
void RegisterGameFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetGameTypeGroup();
  AddSchemaFields(group, kGameFields, fileVersion, programVersion);
  group.SetCreateCallback(SetGameDefaults);
  group.SetLoadCallback(ResetGameRuntimeValues);
}

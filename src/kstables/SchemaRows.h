// Internal to the schema: short names for the save modes of the descriptor rows, and the row
// lists that each field file defines for GameSchema.cpp's group table.
#pragma once

#include <span>

#include "datastruct/KestruneObject.h"
#include "kstables/GameSchema.h"

// A list of objects that holds one reference per entry and releases them when it goes.
struct TObjectList {
  // Each entry holds one reference taken by whoever filled the vector, and the destructor gives
  // all of them back through ReleaseObjectVector, so only owned references may be put in.
  TObjectVector objects;
  TObjectList() = default;
  // Copying is removed so that two lists can never release the same references twice.
  TObjectList(const TObjectList&) = delete;
  TObjectList& operator=(const TObjectList&) = delete;
  ~TObjectList() { ReleaseObjectVector(objects); }
};

// Short aliases keep the save-mode column of the row tables narrow; kPS is the combined mode
// kSaveBoth.
inline constexpr int kP = kSaveProject;
inline constexpr int kS = kSaveSavegame;
inline constexpr int kPS = kSaveBoth;

// Each function returns the field rows of one table, defined in that table's field file, and
// GameSchema.cpp reads the spans when it builds its group table.
std::span<const TSchemaField> GameRows();
std::span<const TSchemaField> ScenesRows();
std::span<const TSchemaField> ObjectsRows();
std::span<const TSchemaField> PointsRows();
std::span<const TSchemaField> WaySystemsRows();
std::span<const TSchemaField> ActionAreasRows();
std::span<const TSchemaField> AreaActionsRows();
std::span<const TSchemaField> CharactersRows();
std::span<const TSchemaField> OutfitsRows();
std::span<const TSchemaField> InterfacesRows();
std::span<const TSchemaField> InterfaceClassesRows();
std::span<const TSchemaField> ButtonsRows();
std::span<const TSchemaField> CursorsRows();
std::span<const TSchemaField> FontsRows();
std::span<const TSchemaField> LoadingsRows();
std::span<const TSchemaField> ActionsRows();
std::span<const TSchemaField> ActionPartsRows();
std::span<const TSchemaField> ConditionsRows();
std::span<const TSchemaField> ValuesRows();
std::span<const TSchemaField> DialogsRows();
std::span<const TSchemaField> DialogPartsRows();
std::span<const TSchemaField> TextsRows();
std::span<const TSchemaField> TextLanguagesRows();
std::span<const TSchemaField> CommentSetsRows();
std::span<const TSchemaField> CommentSetEntriesRows();
std::span<const TSchemaField> LanguagesRows();
std::span<const TSchemaField> AnimationsRows();
std::span<const TSchemaField> AnimationFramesRows();
std::span<const TSchemaField> SpritesRows();
std::span<const TSchemaField> ParticlesRows();
std::span<const TSchemaField> ParticleContainersRows();
std::span<const TSchemaField> ModelsRows();
std::span<const TSchemaField> ActiveTextsRows();
std::span<const TSchemaField> ActiveActionsRows();
std::span<const TSchemaField> ActiveAnimationsRows();
std::span<const TSchemaField> ScriptsRows();
std::span<const TSchemaField> ScriptVariablesRows();
std::span<const TSchemaField> ClipboardRows();

// Fields of characters and of their outfits (the animation lists and 3D-model settings of one
// look of a character); with the defaults of new characters and outfits, the values reset when a
// character is loaded, and the direction order of an outfit's animation lists.
#include "datastruct/KesObjRef.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameSchema.h"
#include "kstables/SchemaHelpers.h"
#include "kstables/SchemaRows.h"

namespace {

// Declares the field tables of characters and outfits and registers them with AddSchemaFields. The
// character create callback makes a text object under CharacterName, and an outfit under
// CharacterOutfits that it also links as the current outfit. The outfit create callback adds eight
// animations: one per direction, in each of the walk and standing lists. Characters also get a
// load callback that rewrites their running values silently, and CompareAnimationsByDirection
// orders animations by direction, breaking ties by order.
const TSchemaField kCharactersFields[] = {
    {271, t_link, eNoTable, kP, 23, -1, -1, -1},                      // CharacterName
    {272, t_path, eNoTable, kPS, 23, -1, -1, -1},                     // CharacterWalkingSound
    {585, t_links, eInterfaces, kP, 2, -1, -1, -1},                   // CharacterInterfaces
    {275, t_link, eNoTable, kP, 23, -1, -1, -1},                      // CharacterFont
    {276, t_link, eNoTable, kPS, 23, -1, -1, -1},                     // CharacterCurrentOutfit
    {277, t_link, eNoTable, kPS, 23, -1, -1, -1},                     // CharacterCurrentCommentSet
    {283, t_link, eNoTable, kP, 23, -1, -1, -1},                      // CharacterDialogCursor
    {278, t_links, eDialogs, kP, 23, -1, -1, -1},                     // CharacterDialogs
    {279, t_links, eTexts, kP, 23, 32, -1, -1},                       // CharacterTexts
    {280, t_links, eActions, kP, 23, -1, -1, -1},                     // CharacterActions
    {281, t_links, eOutfits, kP, 23, -1, -1, -1},                     // CharacterOutfits
    {282, t_links, eCommentSets, kP, 23, -1, -1, -1},                 // CharacterCommentSets
    {311, t_link, eNoTable, kP, 23, -1, -1, -1},                      // CharacterStartObject
    {334, t_links, eValues, kP, 24, -1, -1, -1},                      // CharacterValues
    {331, t_links, eConditions, kP, 24, -1, -1, -1},                  // CharacterConditions
    {456, t_bool, eNoTable, kP, 41, -1, -1, -1},                      // CharacterScale
    {457, t_link, eNoTable, kP, 41, -1, -1, -1},                      // CharacterActiveDialogFont
    {581, t_link, eNoTable, kP, 57, -1, -1, -1},                      // CharacterInactiveDialogFont
    {458, t_rect, eNoTable, kP, 41, -1, -1, -1},                      // CharacterDialogArea
    {459, t_sprite, eNoTable, kP, 41, -1, -1, -1},                    // CharacterDialogActiveScrollUp
    {460, t_sprite, eNoTable, kP, 41, -1, -1, -1},                    // CharacterDialogInactiveScrollUp
    {461, t_sprite, eNoTable, kP, 41, -1, -1, -1},                    // CharacterDialogActiveScrollDown
    {462, t_sprite, eNoTable, kP, 41, -1, -1, -1},                    // CharacterDialogInactiveScrollDown
    {463, t_sprite, eNoTable, kP, 41, -1, -1, -1},                    // CharacterDialogSprite
    {464, t_int, eNoTable, kP, 41, -1, -1, -1},                       // CharacterDialogVerticalSpace
    {502, t_bool, eNoTable, kS, 1, -1, -1, -1},                       // CharacterActive
    {503, t_link, eNoTable, kS, 1, -1, -1, -1},                       // CharacterScene
    {504, t_link, eNoTable, kS, 1, -1, -1, -1},                       // CharacterFollowCharacter
    {505, t_link, eNoTable, kS, 1, -1, -1, -1},                       // CharacterActionCharacter
    {506, t_link, eNoTable, kS, 1, -1, -1, -1},                       // CharacterFollowAction
    {507, t_int, eNoTable, kS, 1, -1, -1, -1},                        // CharacterFollowReachDistance
    {508, t_int, eNoTable, kS, 1, -1, -1, -1},                        // CharacterAnimState
    {599, t_int, eNoTable, kS, 1, -1, -1, -1},                        // CharacterDirection
    {511, t_int, eNoTable, kS, 1, -1, -1, -1},                        // CharacterState
    {512, t_point, eNoTable, kS, 1, -1, -1, -1},                      // CharacterPosition
    {513, t_point, eNoTable, kS, 1, -1, -1, -1},                      // CharacterDestination
    {515, t_link, eNoTable, kS, 1, -1, -1, -1},                       // CharacterDestinationObject
    {517, t_link, eNoTable, kS, 1, -1, -1, -1},                       // CharacterActiveCommand
    {598, t_link, eNoTable, kS, -1, -1, 100, 114},                    // CharacterInterfaceWithItems
    {553, t_int, eNoTable, kS, -1, -1, 47, 100},                      // CharacterAlpha
    {554, t_int, eNoTable, kS, -1, -1, 47, 100},                      // CharacterDestAlpha
    {555, t_int, eNoTable, kS, -1, -1, 47, 100},                      // CharacterTimeToDestAlpha
    {564, t_int, eNoTable, kS, -1, -1, 51, -1},                       // CharacterAnimIndex
    {566, t_int, eNoTable, kPS, 52, -1, 52, -1},                      // CharacterScaleFactor
    {595, t_int, eNoTable, kS, -1, -1, 100, -1},                      // CharacterVisibility
    {596, t_int, eNoTable, kS, -1, -1, 100, -1},                      // CharacterDestVisibility
    {597, t_int, eNoTable, kS, -1, -1, 100, -1},                      // CharacterTimeToDestVisibility
    {663, t_links, eNoTable, kS, -1, -1, 114, -1},                    // CharacterItems
    {664, t_int, eNoTable, kS, -1, -1, 115, -1},                      // CharacterTint
    {734, t_point, eNoTable, kPS, 149, -1, 148, -1},                  // CharacterActionDestPosition
    {749, t_float, eNoTable, kS, -1, -1, 158, -1},                    // CharacterSize
    {793, t_int, eNoTable, kS, -1, -1, 178, -1},                      // CharacterMatrixId
};

// Five rows are link lists tied to eAnimations. Several 3D rows carry 144 in the seventh value.
// OutfitModelShowShadow and OutfitModelShadowTranslucency also carry 160 in both the sixth and
// eighth values.
const TSchemaField kOutfitsFields[] = {
    {267, t_links, eAnimations, kP, 1, -1, -1, -1},                   // OutfitWalkAnimations
    {268, t_links, eAnimations, kP, 1, -1, -1, -1},                   // OutfitTalkAnimations
    {321, t_links, eAnimations, kP, 1, -1, -1, -1},                   // OutfitRandomAnimations
    {269, t_links, eAnimations, kP, 1, -1, -1, -1},                   // OutfitCharacterAnimations
    {383, t_links, eAnimations, kP, 38, -1, -1, -1},                  // OutfitStandingAnimations
    {270, t_int, eNoTable, kPS, 1, -1, -1, -1},                       // OutfitCharacterSpeed
    {708, t_path, eNoTable, kP, 140, -1, -1, -1},                     // OutfitModel
    {709, t_float, eNoTable, kP, 140, 142, -1, -1},                   // OutfitCameraDistance
    {710, t_int, eNoTable, kPS, 140, -1, 144, -1},                    // OutfitCameraHeight
    {711, t_int, eNoTable, kPS, 140, -1, 144, -1},                    // OutfitCameraAngle
    {712, t_bool, eNoTable, kPS, 140, -1, 144, -1},                   // OutfitUseLight
    {713, t_float, eNoTable, kPS, 140, -1, 144, -1},                  // OutfitLightPosX
    {714, t_float, eNoTable, kPS, 140, -1, 144, -1},                  // OutfitLightPosY
    {715, t_float, eNoTable, kPS, 140, -1, 144, -1},                  // OutfitLightPosZ
    {716, t_int, eNoTable, kPS, 140, -1, 144, -1},                    // OutfitLightColor
    {718, t_int, eNoTable, kPS, 142, -1, 144, -1},                    // OutfitModelScaleFactor
    {719, t_bool, eNoTable, kPS, 142, 160, 144, 160},                 // OutfitModelShowShadow
    {720, t_int, eNoTable, kPS, 142, 160, 144, 160},                  // OutfitModelShadowTranslucency
    {721, t_bool, eNoTable, kPS, 142, -1, 144, -1},                   // OutfitModelUseToonShading
    {722, t_int, eNoTable, kPS, 142, -1, 144, -1},                    // OutfitModelToonNuances
    {723, t_bool, eNoTable, kPS, 142, -1, 144, -1},                   // OutfitModelShowOutline
    {724, t_int, eNoTable, kPS, 142, -1, 144, -1},                    // OutfitModelOutlineColor
    {725, t_int, eNoTable, kPS, 142, -1, 144, -1},                    // OutfitModelOutlineWidth
    {728, t_paths, eNoTable, kP, 143, -1, -1, -1},                    // OutfitModelTextures
    {729, t_int, eNoTable, kPS, 144, -1, 144, -1},                    // OutfitAmbientLightColor
    {750, t_int, eNoTable, kPS, 160, -1, 160, -1},                    // OutfitModelShadowVisibility
    {753, t_floats, eNoTable, kP, 161, 162, -1, -1},                  // OutfitWalkCycleCurve
    {754, t_ints, eNoTable, kP, 161, 162, -1, -1},                    // OutfitWalkCyclePoints
    {756, t_int, eNoTable, kP, 163, -1, -1, -1},                      // OutfitRandomMinTime
    {757, t_int, eNoTable, kP, 163, -1, -1, -1},                      // OutfitRandomMaxTime
    {751, t_int, eNoTable, kP, 160, -1, -1, -1},                      // OutfitModelShadow
    {752, t_int, eNoTable, kP, 160, -1, -1, -1},                      // OutfitModelAmbientOcclusion
    {762, t_bool, eNoTable, kP, 168, -1, -1, -1},                     // OutfitSlideWalkAnimation
};

// Create callback for characters. The database work runs only when the object belongs to a
// TKestrune. The four scalar writes after it run either way.
void SetCharacterDefaults(TKestruneObject* object) {
  TKesObjRef character(object);
  if (TKestrune* db = character.GetKestrune()) {
    // A text object is created and attached through CharacterName. The returned reference is not
    // kept.
    db->CreateObject(eTexts, character, TGameXML::CharacterName);
    // The new outfit is attached under CharacterOutfits. It is then linked, with kNotify, as the
    // current outfit, so a new character never starts without one while a database is present.
    TKesObjRef outfit = db->CreateObject(eOutfits, character, TGameXML::CharacterOutfits);
    character.AddLink(TGameXML::CharacterCurrentOutfit, outfit, TLinkNotify::kNotify);
  }
  // Scale is on, at factor 100. The dialog vertical space is 10, and the action destination starts
  // at (-1, -1).
  character.SetBool(TGameXML::CharacterScale, true, TWriteMode::kSilent);
  character.SetInt(TGameXML::CharacterScaleFactor, 100, TWriteMode::kSilent);
  character.SetInt(TGameXML::CharacterDialogVerticalSpace, 10, TWriteMode::kSilent);
  character.SetPoint(TGameXML::CharacterActionDestPosition, TPoint{-1, -1}, TWriteMode::kSilent);
}

// Installed as the load callback. It rewrites each listed running value and always returns 0.
int ResetCharacterRuntimeValues(TKestruneObject* object) {
  TKesObjRef character(object);
  // These writes are silent: the character is made active, animation index 0, full visibility 100
  // with no transition time, and direction 0.
  character.SetBool(TGameXML::CharacterActive, true, TWriteMode::kSilent);
  character.SetInt(TGameXML::CharacterAnimIndex, 0, TWriteMode::kSilent);
  character.SetInt(TGameXML::CharacterVisibility, 100, TWriteMode::kSilent);
  character.SetInt(TGameXML::CharacterDestVisibility, 100, TWriteMode::kSilent);
  character.SetInt(TGameXML::CharacterTimeToDestVisibility, 0, TWriteMode::kSilent);
  character.SetInt(TGameXML::CharacterDirection, 0, TWriteMode::kSilent);
  // Follow reach distance and tint both start at -1. Size starts at 100.0f, not 1.0f.
  character.SetInt(TGameXML::CharacterFollowReachDistance, -1, TWriteMode::kSilent);
  character.SetInt(TGameXML::CharacterTint, -1, TWriteMode::kSilent);
  character.SetFloat(TGameXML::CharacterSize, 100.0f, TWriteMode::kSilent);
  // MatrixId is the only write here that uses kNotifyOnChange.
  character.SetInt(TGameXML::CharacterMatrixId, 1, TWriteMode::kNotifyOnChange);
  return 0;
}

// The four directions of an outfit's walking and standing animations, in creation order.
struct TOutfitDirection {
  // This is the value written to AnimationDirection. Sorting with CompareAnimationsByDirection
  // puts the table's order front 270, back 90, left 180, right 0 into ascending order right 0,
  // back 90, left 180, front 270.
  int direction;
  // The name is passed to SetName. Wide string literals have static storage, so the pointer stays
  // valid for the whole program.
  const wchar_t* name;
};
// The array order sets the creation order: front, back, left, right.
constexpr TOutfitDirection kOutfitDirections[] = {{270, L"front"}, {90, L"back"}, {180, L"left"}, {0, L"right"}};

// Create callback for outfits. It writes speed 350 and slide walk true before adding any
// animations, then the 3D settings after them.
void SetOutfitDefaults(TKestruneObject* object) {
  TKesObjRef outfit(object);
  outfit.SetInt(TGameXML::OutfitCharacterSpeed, 350, TWriteMode::kNotifyOnChange);
  outfit.SetBool(TGameXML::OutfitSlideWalkAnimation, true, TWriteMode::kNotifyOnChange);

  // Without a TKestrune, no animations are created, but every other default is still written.
  if (TKestrune* db = outfit.GetKestrune()) {
    // The outer loop runs over the two lists and the inner loop over the four directions, giving 2
    // × 4 = 8 animations: the walk list's four first, then the standing list's four.
    for (TFieldId list : {TFieldId(TGameXML::OutfitWalkAnimations), TFieldId(TGameXML::OutfitStandingAnimations)}) {
      for (const TOutfitDirection& entry : kOutfitDirections) {
        TKesObjRef animation = db->CreateObject(eAnimations, outfit, list);
        // Each new animation gets its direction and then its wide-string name, for example 270 and
        // "front" for the first one in each list.
        animation.SetInt(TGameXML::AnimationDirection, entry.direction, TWriteMode::kNotifyOnChange);
        animation.SetName(entry.name);
      }
    }
  }

  // Camera height and angle start at 0. The light sits at (1, 1, 1).
  outfit.SetInt(TGameXML::OutfitCameraHeight, 0, TWriteMode::kNotifyOnChange);
  outfit.SetInt(TGameXML::OutfitCameraAngle, 0, TWriteMode::kNotifyOnChange);
  outfit.SetFloat(TGameXML::OutfitLightPosX, 1.0f, TWriteMode::kNotifyOnChange);
  outfit.SetFloat(TGameXML::OutfitLightPosY, 1.0f, TWriteMode::kNotifyOnChange);
  outfit.SetFloat(TGameXML::OutfitLightPosZ, 1.0f, TWriteMode::kNotifyOnChange);
  // Colours are written as plain ints, both here and for the ambient light below.
  outfit.SetInt(TGameXML::OutfitLightColor, 0x8E9999, TWriteMode::kNotifyOnChange);
  // Model scale is 100 and shadow visibility 50. Shadow is set to 2.
  outfit.SetInt(TGameXML::OutfitModelScaleFactor, 100, TWriteMode::kNotifyOnChange);
  outfit.SetInt(TGameXML::OutfitModelShadowVisibility, 50, TWriteMode::kNotifyOnChange);
  outfit.SetInt(TGameXML::OutfitModelShadow, 2, TWriteMode::kNotifyOnChange);
  // Toon shading and outline are off, while their settings are still filled in: 3 nuances, outline
  // colour 0 and outline width 5.
  outfit.SetBool(TGameXML::OutfitModelUseToonShading, false, TWriteMode::kNotifyOnChange);
  outfit.SetInt(TGameXML::OutfitModelToonNuances, 3, TWriteMode::kNotifyOnChange);
  outfit.SetBool(TGameXML::OutfitModelShowOutline, false, TWriteMode::kNotifyOnChange);
  outfit.SetInt(TGameXML::OutfitModelOutlineColor, 0, TWriteMode::kNotifyOnChange);
  outfit.SetInt(TGameXML::OutfitModelOutlineWidth, 5, TWriteMode::kNotifyOnChange);
  outfit.SetInt(TGameXML::OutfitAmbientLightColor, 0x667F7F, TWriteMode::kNotifyOnChange);
  // Ambient occlusion is 50. The random animation times run from 10000 to 30000.
  outfit.SetInt(TGameXML::OutfitModelAmbientOcclusion, 50, TWriteMode::kNotifyOnChange);
  outfit.SetInt(TGameXML::OutfitRandomMinTime, 10000, TWriteMode::kNotifyOnChange);
  outfit.SetInt(TGameXML::OutfitRandomMaxTime, 30000, TWriteMode::kNotifyOnChange);
}

}  // namespace

// Each span covers its full static table.
std::span<const TSchemaField> CharactersRows() { return kCharactersFields; }
std::span<const TSchemaField> OutfitsRows() { return kOutfitsFields; }

// This orders animations by AnimationDirection, ascending. Equal directions fall back to GetOrder.
// For example, two animations at 90 with orders 3 and 1 sort with order 1 first. When direction
// and order are both equal it returns false either way, which keeps it a strict weak ordering.
bool CompareAnimationsByDirection(const TKesObjRef& a, const TKesObjRef& b) {
  const int directionA = a.GetInt(TGameXML::AnimationDirection);
  const int directionB = b.GetInt(TGameXML::AnimationDirection);
  if (directionA != directionB) return directionA < directionB;
  return a.GetOrder() < b.GetOrder();
}

// Characters are the only group in this file with both a create callback and a load callback. Both
// are installed after the fields are added.
void RegisterCharactersFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetCharactersTypeGroup();
  AddSchemaFields(group, kCharactersFields, fileVersion, programVersion);
  group.SetCreateCallback(SetCharacterDefaults);
  group.SetLoadCallback(ResetCharacterRuntimeValues);
}

// The outfit callback writes ints, floats, a bool and links in the animation lists, all declared
// in kOutfitsFields.
void RegisterOutfitsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetOutfitsTypeGroup();
  AddSchemaFields(group, kOutfitsFields, fileVersion, programVersion);
  group.SetCreateCallback(SetOutfitDefaults);
}

// Fields of a game's user interface: interfaces and their classes, buttons, cursors, fonts and
// the loading screen; with the defaults of new objects and the values reset when an interface is
// loaded.
#include "datastruct/KesObjRef.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameSchema.h"
#include "kstables/SchemaRows.h"

namespace {

// The rows become the Interfaces group's fields in this order. Three rows have a link table
// (InterfaceButtons to eButtons, InterfaceConditions to eConditions, InterfaceValues to eValues)
// and take the link form. The single t_link rows carry eNoTable, so they take the short or full
// form. In the TSchemaField layout, the fifth and sixth values bound the project window and the
// last two bound the savegame window, with -1 meaning open. For example, InterfaceTextOnScreen has
// project window [40, 99) and no savegame bounds.
const TSchemaField kInterfacesFields[] = {
    {138, t_int, eNoTable, kPS, -1, -1, 100, -1},                     // InterfaceScrollStepSize
    {238, t_sprite, eNoTable, kP, 18, -1, -1, -1},                    // InterfaceSprite
    {140, t_links, eButtons, kP, 1, -1, -1, -1},                      // InterfaceButtons
    {298, t_link, eNoTable, kPS, 23, -1, 100, -1},                    // InterfaceStandardCommand
    {302, t_point, eNoTable, kPS, 23, -1, 100, -1},                   // InterfaceOffset
    {314, t_int, eNoTable, kPS, 23, -1, 100, -1},                     // InterfaceDisplacement
    {320, t_link, eNoTable, kP, 23, -1, -1, -1},                      // InterfaceActionTextFont
    {319, t_rect, eNoTable, kP, 23, -1, -1, -1},                      // InterfaceActionTextRect
    {389, t_bool, eNoTable, kP, 40, 99, -1, -1},                      // InterfaceTextOnScreen
    {324, t_int, eNoTable, kPS, 23, -1, 100, -1},                     // InterfaceSize
    {325, t_points, eNoTable, kP, 23, -1, -1, -1},                    // InterfaceBorder
    {388, t_link, eNoTable, kP, 40, -1, -1, -1},                      // InterfaceLeaveAction
    {452, t_links, eConditions, kP, 41, -1, -1, -1},                  // InterfaceConditions
    {453, t_links, eValues, kP, 41, -1, -1, -1},                      // InterfaceValues
    {608, t_links, eNoTable, kS, -1, -1, 100, 114},                   // InterfaceItems
    {609, t_int, eNoTable, kS, -1, -1, 100, -1},                      // InterfaceItemsScrollPosition
    {586, t_bool, eNoTable, kPS, 99, 114, 100, 114},                  // InterfaceActive
    {606, t_bool, eNoTable, kS, -1, -1, 100, -1},                     // InterfaceVisible
    {603, t_int, eNoTable, kS, -1, -1, 100, -1},                      // InterfaceVisibility
    {604, t_int, eNoTable, kS, -1, -1, 100, -1},                      // InterfaceDestVisibility
    {605, t_int, eNoTable, kS, -1, -1, 100, -1},                      // InterfaceTimeToDestVisibility
    {607, t_link, eNoTable, kS, 1, -1, -1, -1},                       // InterfaceActiveCommand
    {587, t_bool, eNoTable, kP, 99, -1, -1, -1},                      // InterfaceDrawActionText
    {659, t_link, eNoTable, kP, 114, -1, -1, -1},                     // InterfaceInterfaceClass
    {688, t_point, eNoTable, kS, -1, -1, 128, -1},                    // InterfacePosition
    {789, t_bool, eNoTable, kP, 176, -1, -1, -1},                     // InterfaceShowAlways
};

// A single row, so the InterfaceClasses group ends up with one field. No callback is installed for
// this group.
const TSchemaField kInterfaceClassesFields[] = {
    {660, t_string, eNoTable, kP, 114, -1, -1, -1},                   // InterfaceClassName
};

// Three rows link to tables: ButtonActions to eActions, ButtonAnimations to eAnimations, and
// ButtonGroup to eButtons, the button's own table. ButtonAction and ButtonUseOnOwnCharacter close
// their project windows at 100, which is where ButtonCommandType and ButtonUseOnCurrentCharacter
// open theirs.
const TSchemaField kButtonsFields[] = {
    {153, t_int, eNoTable, kP, -1, 100, -1, -1},                      // ButtonAction
    {342, t_link, eNoTable, kP, 25, -1, -1, -1},                      // ButtonActiveSprite
    {343, t_link, eNoTable, kP, 25, -1, -1, -1},                      // ButtonInactiveSprite
    {229, t_link, eNoTable, kP, 15, -1, -1, -1},                      // ButtonCursor
    {295, t_link, eNoTable, kP, 23, -1, -1, -1},                      // ButtonName
    {296, t_link, eNoTable, kP, 23, -1, -1, -1},                      // ButtonConjunction
    {297, t_int, eNoTable, kP, 23, -1, -1, -1},                       // ButtonType
    {612, t_int, eNoTable, kP, 100, -1, -1, -1},                      // ButtonCommandType
    {336, t_int, eNoTable, kP, 24, -1, -1, -1},                       // ButtonUse
    {387, t_bool, eNoTable, kP, 40, 100, -1, -1},                     // ButtonUseOnOwnCharacter
    {613, t_bool, eNoTable, kP, 100, -1, -1, -1},                     // ButtonUseOnCurrentCharacter
    {454, t_points, eNoTable, kP, 41, -1, -1, -1},                    // ButtonPolygon
    {455, t_links, eActions, kP, 41, -1, -1, -1},                     // ButtonActions
    {543, t_link, eNoTable, kP, 43, -1, -1, -1},                      // ButtonCondition
    {544, t_bool, eNoTable, kP, 43, -1, -1, -1},                      // ButtonConditionNegate
    {545, t_link, eNoTable, kP, 43, -1, -1, -1},                      // ButtonAnimation
    {546, t_links, eAnimations, kP, 43, -1, -1, -1},                  // ButtonAnimations
    {567, t_bool, eNoTable, kP, 53, -1, -1, -1},                      // ButtonDraggable
    {584, t_links, eButtons, kP, 60, -1, -1, -1},                     // ButtonGroup
};

// The two sprite-list rows close their project windows at 99, the version at which the two
// animation links open theirs. CursorHotspot's window closes at 100.
const TSchemaField kCursorsFields[] = {
    {240, t_sprites, eNoTable, kP, 18, 99, -1, -1},                   // CursorSpritesActive
    {241, t_sprites, eNoTable, kP, 18, 99, -1, -1},                   // CursorSpritesInActive
    {647, t_link, eNoTable, kP, 99, -1, -1, -1},                      // CursorActiveAnimation
    {648, t_link, eNoTable, kP, 99, -1, -1, -1},                      // CursorInactiveAnimation
    {239, t_point, eNoTable, kP, 18, 100, -1, -1},                    // CursorHotspot
};

// Every row here has only a project window, and the rows from 769 to 778 all open at 171. The rows
// are not in id order (143 follows 248), and the group receives them in this listed order.
const TSchemaField kFontsFields[] = {
    {248, t_sprite, eNoTable, kP, 23, -1, -1, -1},                    // FontSprite
    {143, t_rects, eNoTable, kP, 1, -1, -1, -1},                      // FontLetters
    {249, t_string, eNoTable, kP, 23, -1, -1, -1},                    // FontAlphabet
    {250, t_int, eNoTable, kP, 23, -1, -1, -1},                       // FontLetterSpacing
    {540, t_int, eNoTable, kP, 42, -1, -1, -1},                       // VerticalLetterSpacing
    {623, t_int, eNoTable, kP, 100, -1, -1, -1},                      // FontSpaceWidth
    {634, t_bool, eNoTable, kP, 100, -1, -1, -1},                     // FontAutoLineBreak
    {635, t_int, eNoTable, kP, 100, -1, -1, -1},                      // FontLineWidth
    {703, t_string, eNoTable, kP, 138, -1, -1, -1},                   // FontKerning
    {769, t_bool, eNoTable, kP, 171, -1, -1, -1},                     // FontTrueTypeFont
    {770, t_link, eNoTable, kP, 171, -1, -1, -1},                     // FontFont
    {771, t_path, eNoTable, kP, 171, -1, -1, -1},                     // FontTrueTypeFontPath
    {772, t_float, eNoTable, kP, 171, -1, -1, -1},                    // FontSize
    {773, t_int, eNoTable, kP, 171, -1, -1, -1},                      // FontColor
    {774, t_bool, eNoTable, kP, 171, -1, -1, -1},                     // FontBorder
    {775, t_int, eNoTable, kP, 171, -1, -1, -1},                      // FontBorderColor
    {776, t_float, eNoTable, kP, 171, -1, -1, -1},                    // FontBorderSize
    {777, t_bool, eNoTable, kP, 171, -1, -1, -1},                     // FontShadow
    {778, t_point, eNoTable, kP, 171, -1, -1, -1},                    // FontShadowOffset
};

// LoadingMusic (357) is listed before LoadingSprite (353), and the group keeps this order.
// LoadingStatusSprite opens at 99, while the other three rows open at 1.
const TSchemaField kLoadingsFields[] = {
    {357, t_path, eNoTable, kP, 1, -1, -1, -1},                       // LoadingMusic
    {353, t_sprite, eNoTable, kP, 1, -1, -1, -1},                     // LoadingSprite
    {355, t_sprite, eNoTable, kP, 99, -1, -1, -1},                    // LoadingStatusSprite
    {356, t_bool, eNoTable, kP, 1, -1, -1, -1},                       // LoadingStatusCover
};

// A new interface belongs to the game's first interface class by order, when there is one.
void SetInterfaceDefaults(TKestruneObject* object) {
  // Installed as the Interfaces group's create callback. The three value writes use kSilent and
  // happen even when the object has no database. The class link needs the database and is skipped
  // without one.
  TKesObjRef face(object);
  face.SetInt(TGameXML::InterfaceDisplacement, 1, TWriteMode::kSilent);
  face.SetInt(TGameXML::InterfaceScrollStepSize, 1, TWriteMode::kSilent);
  face.SetBool(TGameXML::InterfaceVisible, true, TWriteMode::kSilent);
  TKestrune* db = face.GetKestrune();
  // Without a database the game object's class list cannot be read, so the interface is left with
  // no class link.
  if (!db) return;
  TObjectList classes;
  // Collects the game object's GameInterfaceClasses links into classes.objects. Only the first of
  // them is used.
  db->GetGameObject().GetLinks(TGameXML::GameInterfaceClasses, 1, classes.objects);
  // With no interface classes the link stays unset. With several, only the first in list order is
  // linked, and kQuiet is passed for the link.
  if (!classes.objects.empty())
    face.AddLink(TGameXML::InterfaceInterfaceClass, TKesObjRef(classes.objects.front()), TLinkNotify::kQuiet);
}

// Installed as the Interfaces group's load callback. Every field it writes has saveMode kS in
// kInterfacesFields. The loaded interface starts out visible, with visibility and target
// visibility both 100, time to target 0 and item scroll position 0. Every write is silent, and the
// function returns 0 on every call.
int ResetInterfaceRuntimeValues(TKestruneObject* object) {
  TKesObjRef face(object);
  face.SetBool(TGameXML::InterfaceVisible, true, TWriteMode::kSilent);
  face.SetInt(TGameXML::InterfaceVisibility, 100, TWriteMode::kSilent);
  face.SetInt(TGameXML::InterfaceDestVisibility, 100, TWriteMode::kSilent);
  face.SetInt(TGameXML::InterfaceTimeToDestVisibility, 0, TWriteMode::kSilent);
  face.SetInt(TGameXML::InterfaceItemsScrollPosition, 0, TWriteMode::kSilent);
  return 0;
}

// Installed as the Buttons group's create callback. With a database, it first asks for four new
// objects, passing the button and the field each one is for: two from eTexts for ButtonName and
// ButtonConjunction, and two from eSprites for the active and inactive sprites. The four value
// defaults are then written with kNotifyOnChange whether or not there is a database. This differs
// from the interface defaults, which are written silently.
void SetButtonDefaults(TKestruneObject* object) {
  TKesObjRef button(object);
  if (TKestrune* db = button.GetKestrune()) {
    db->CreateObject(eTexts, button, TGameXML::ButtonName);
    db->CreateObject(eTexts, button, TGameXML::ButtonConjunction);
    db->CreateObject(eSprites, button, TGameXML::ButtonActiveSprite);
    db->CreateObject(eSprites, button, TGameXML::ButtonInactiveSprite);
  }
  button.SetInt(TGameXML::ButtonType, 3, TWriteMode::kNotifyOnChange);
  button.SetInt(TGameXML::ButtonCommandType, 0, TWriteMode::kNotifyOnChange);
  button.SetInt(TGameXML::ButtonUse, 2, TWriteMode::kNotifyOnChange);
  button.SetBool(TGameXML::ButtonDraggable, false, TWriteMode::kNotifyOnChange);
}

// Installed as the Cursors group's create callback. It only asks the database for two eAnimations
// objects, one for each animation field. With no database it does nothing, and it sets no value
// defaults.
void SetCursorDefaults(TKestruneObject* object) {
  TKesObjRef cursor(object);
  if (TKestrune* db = cursor.GetKestrune()) {
    db->CreateObject(eAnimations, cursor, TGameXML::CursorActiveAnimation);
    db->CreateObject(eAnimations, cursor, TGameXML::CursorInactiveAnimation);
  }
}

// The characters that a bitmap font's letter rectangles stand for, in this order.
constexpr const wchar_t* kFontAlphabet = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Installed as the Fonts group's create callback. It writes every style value for a new font with
// kNotifyOnChange and makes no database call, so it also works on an object without a database.
// The alphabet is the 62-character kFontAlphabet: 26 lower-case letters, 26 upper-case letters,
// then 10 digits. FontTrueTypeFont starts false, so a new font starts out as a bitmap font.
void SetFontDefaults(TKestruneObject* object) {
  TKesObjRef font(object);
  font.SetBool(TGameXML::FontTrueTypeFont, false, TWriteMode::kNotifyOnChange);
  font.SetFloat(TGameXML::FontSize, 12.0f, TWriteMode::kNotifyOnChange);
  font.SetInt(TGameXML::FontColor, 0xFFFFFF, TWriteMode::kNotifyOnChange);
  font.SetBool(TGameXML::FontBorder, true, TWriteMode::kNotifyOnChange);
  font.SetInt(TGameXML::FontBorderColor, 0, TWriteMode::kNotifyOnChange);
  font.SetFloat(TGameXML::FontBorderSize, 2.0f, TWriteMode::kNotifyOnChange);
  font.SetBool(TGameXML::FontShadow, true, TWriteMode::kNotifyOnChange);
  font.SetPoint(TGameXML::FontShadowOffset, TPoint{1, 1}, TWriteMode::kNotifyOnChange);
  font.SetString(TGameXML::FontAlphabet, kFontAlphabet, TWriteMode::kNotifyOnChange);
  // Negative values are stored as given: a new font's letter spacing is -4 while its vertical
  // spacing is 3.
  font.SetInt(TGameXML::FontLetterSpacing, -4, TWriteMode::kNotifyOnChange);
  font.SetInt(TGameXML::VerticalLetterSpacing, 3, TWriteMode::kNotifyOnChange);
  font.SetInt(TGameXML::FontSpaceWidth, 10, TWriteMode::kNotifyOnChange);
  font.SetBool(TGameXML::FontAutoLineBreak, false, TWriteMode::kNotifyOnChange);
  font.SetInt(TGameXML::FontLineWidth, 100, TWriteMode::kNotifyOnChange);
}

}  // namespace

// Each of these returns a span over its static array, valid for the whole run. kSchemaGroups
// reaches the rows through these functions.
std::span<const TSchemaField> InterfacesRows() { return kInterfacesFields; }
std::span<const TSchemaField> InterfaceClassesRows() { return kInterfaceClassesFields; }
std::span<const TSchemaField> ButtonsRows() { return kButtonsFields; }
std::span<const TSchemaField> CursorsRows() { return kCursorsFields; }
std::span<const TSchemaField> FontsRows() { return kFontsFields; }
std::span<const TSchemaField> LoadingsRows() { return kLoadingsFields; }

// AddSchemaFields runs before the callbacks are set, because it starts with the group's Reset.
// Installing the callbacks first would place them before that reset. Unlike the button, cursor and
// font registrations, this one also installs a load callback.
void RegisterInterfacesFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetInterfacesTypeGroup();
  AddSchemaFields(group, kInterfacesFields, fileVersion, programVersion);
  group.SetCreateCallback(SetInterfaceDefaults);
  group.SetLoadCallback(ResetInterfaceRuntimeValues);
}

// Only the rows are added here; no create or load callback is installed.
void RegisterInterfaceClassesFields(int fileVersion, int programVersion) {
  AddSchemaFields(GetInterfaceClassesTypeGroup(), kInterfaceClassesFields, fileVersion, programVersion);
}

// The order is the same as for Interfaces: rows first, then SetButtonDefaults as the create
// callback.
void RegisterButtonsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetButtonsTypeGroup();
  AddSchemaFields(group, kButtonsFields, fileVersion, programVersion);
  group.SetCreateCallback(SetButtonDefaults);
}

// Rows first, then SetCursorDefaults as the create callback.
void RegisterCursorsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetCursorsTypeGroup();
  AddSchemaFields(group, kCursorsFields, fileVersion, programVersion);
  group.SetCreateCallback(SetCursorDefaults);
}

// Rows first, then SetFontDefaults as the create callback.
void RegisterFontsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetFontsTypeGroup();
  AddSchemaFields(group, kFontsFields, fileVersion, programVersion);
  group.SetCreateCallback(SetFontDefaults);
}

// Like InterfaceClasses, Loadings gets its rows only and no callback.
void RegisterLoadingsFields(int fileVersion, int programVersion) {
  AddSchemaFields(GetLoadingsTypeGroup(), kLoadingsFields, fileVersion, programVersion);
}

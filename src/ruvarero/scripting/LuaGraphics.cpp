/*
 * Implements the graphics module behind its header. Module state lives in file-level globals: the
 * draw chunk and the script matrices. Sprites are Lua userdata holding one owning TPictureIO
 * pointer, which the sprite __gc deletes. OpenGraphicsModule builds both metatables from the two
 * luaL_Reg tables and installs an empty global table, so every script access to graphics runs
 * GraphicsIndex or GraphicsNewIndex, and every sprite property goes through SpriteIndex or
 * SpriteNewIndex. Every loader creates its sprite with PushNewSprite, so each relies on
 * OpenGraphicsModule having already run on that state.
 */
#include "ruvarero/scripting/LuaGraphics.h"

#include <SDL.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdlib>
#include <vector>

#include "baselib/StringConv.h"
#include "datastruct/KesObjRef.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/JpegDecoder.h"
#include "graphicslib/PictureIO.h"
#include "graphicslib/PicturePNG.h"
#include "graphicslib/PictureWebP.h"
#include "kscommon/CFont.h"
#include "kscommon/FontManager.h"
#include "kscommon/scripting/LuaConvert.h"
#include "kscommon/scripting/kesLua.h"
#include "kscommon/scripting/kestruneobjectLua.h"
#include "ruvarero/world/WorldServices.h"

namespace {

// Source text of the per-frame draw chunk as setDrawFunc last gave it; while it is empty
// RunGraphicsDrawChunk returns at once.
std::string g_drawChunk;
// The matrices that the module keeps; the renderer gets a copy of matrix1 (its world transform)
// at every assignment, and textMatrix is the font drawing's text matrix.
std::vector<float> g_matrix1;
std::vector<float> g_inverseMatrix1;
std::vector<float> g_matrix2;

// Maps a script key to its matrix vector. It returns null for any other name, which is how
// GraphicsNewIndex ignores unknown keys and GetGraphicsModuleMatrix answers false. The textMatrix
// entry points at the vector returned by GetTextMatrix rather than at a vector of this file.
std::vector<float>* FindMatrix(const std::string& name) {
  if (name == "matrix1") return &g_matrix1;
  if (name == "textMatrix") return &GetTextMatrix();
  if (name == "invMatrix1") return &g_inverseMatrix1;
  if (name == "matrix2") return &g_matrix2;
  return nullptr;
}

// Null when there is no game control; each caller checks the result before use.
TFontManager* FontManager() {
  TWorldGameControl* control = GetWorldGameControl();
  return control ? control->GetFontManager() : nullptr;
}

// Returns the userdata's pointer slot by reference so SpriteGc can null it. luaL_checkudata raises
// a Lua error when the value at index is not a userdata with the sprite metatable.
TPictureIO*& SpriteSlot(lua_State* L, int index) {
  return *static_cast<TPictureIO**>(luaL_checkudata(L, index, kLuaGraphicsSpriteMetatable));
}

TPictureIO* CheckSprite(lua_State* L, int index) {
  TPictureIO* picture = SpriteSlot(L, index);
  // Only a finalised userdata (reached again through a finaliser of another value) has none.
  if (!picture) luaL_argerror(L, index, "the sprite has been collected");
  return picture;
}

// The entry of the metatable of that name under the key at the index, pushed; false (nothing
// pushed) when the key is not a string or the metatable has no such entry.
bool PushMetatableEntry(lua_State* L, const char* metatable, int keyIndex) {
  // Non-string keys are rejected before the raw lookup, so numeric or table keys never match a
  // metatable entry.
  if (lua_type(L, keyIndex) != LUA_TSTRING) return false;
  luaL_getmetatable(L, metatable);
  lua_pushvalue(L, keyIndex);
  lua_rawget(L, -2);
  // Drops the metatable so only the entry, or nil, sits above the caller's values.
  lua_remove(L, -2);
  if (!lua_isnil(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

// ---- module functions ----

int GraphicsDrawFont(lua_State* L) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  const int x = static_cast<int>(luaL_checkinteger(L, 2));
  const int y = static_cast<int>(luaL_checkinteger(L, 3));
  // Script texts are UTF-8, the platform's 8-bit encoding.
  const std::wstring wide = FromUtf8(std::string_view(text, length));
  TFontManager* fonts = FontManager();
  // Nothing is drawn without a selected font or for an empty text; the function returns no values
  // either way.
  if (fonts && fonts->GetCurrentFont() && !wide.empty()) fonts->DrawText(wide, 0, x, y, 1.0f);
  return 0;
}

int GraphicsDrawSprite(lua_State* L) {
  TPictureIO* picture = CheckSprite(L, 1);
  // A picture that cannot be loaded is skipped without an error.
  if (picture->EnsureLoaded(false)) picture->Draw(1.0f, 0xFFFFFFFFu);
  return 0;
}

// Serves drawBox, drawLine, the graphics __gc and the sprite __call: each accepts any arguments
// and returns nothing.
int GraphicsDoNothing(lua_State*) { return 0; }

int GraphicsSetDrawFunc(lua_State* L) {
  size_t length = 0;
  const char* code = luaL_checklstring(L, 1, &length);
  // Replaces any earlier chunk; an empty string turns the per-frame run off.
  g_drawChunk.assign(code, length);
  return 0;
}

int GraphicsClipboard(lua_State* L) {
  char* text = SDL_GetClipboardText();
  // lua_pushstring copies the text, so SDL's buffer can be freed right after; a null result reads
  // as an empty string.
  lua_pushstring(L, text ? text : "");
  SDL_free(text);
  return 1;
}

int GraphicsLoadFromFile(lua_State* L) {
  size_t length = 0;
  const char* path = luaL_checklstring(L, 1, &length);
  const TUtf8String name(path, path + length);
  TPictureIO* picture = PushNewSprite(L);
  // On a failed load the new sprite is popped and nil returned instead; the popped userdata is
  // collected later and its __gc deletes the picture.
  if (!picture->Load(name.GetFileName(), 0)) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
  return 1;
}

// The memory loaders: a new sprite, whose picture gets the decoded pixels as its texture when
// the bytes decode; otherwise it stays empty and draws nothing.
template <typename Codec>
int LoadMemoryPicture(lua_State* L) {
  size_t length = 0;
  const char* data = luaL_checklstring(L, 1, &length);
  TPictureIO* picture = PushNewSprite(L);
  Codec codec;
  int32_t width = 0, height = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  // The codec takes a 32-bit length, so empty input and anything longer than UINT32_MAX skip
  // decoding, as does a header size that is zero or negative. Example: a header reporting 64 by 32
  // gives a 64 by 32 picture with alpha transparency.
  if (length > 0 && length <= UINT32_MAX &&
      codec.ReadHeader(bytes, static_cast<uint32_t>(length), width, height) && width > 0 && height > 0) {
    picture->SetTransparency(eTransparencyAlpha, 0);
    picture->SetSize(width, height);
    // InitMemory allocates the pixels and ReadImage fills them; the texture is uploaded only when
    // both succeed.
    if (picture->InitMemory(true) && codec.ReadImage(*picture)) {
      // The picture has no file: its texture is its own, never shared through the cache.
      picture->UploadTexture(true);
    }
    // The CPU-side pixels are released whether or not decoding succeeded; after a successful
    // upload only the texture remains.
    picture->FreePixels();
    picture->SetMemoryBlock(nullptr);
  }
  // Close runs on every path, including a failed ReadHeader.
  codec.Close();
  // Unlike loadFromFile, a failed decode still returns the empty sprite, not nil.
  return 1;
}

int GraphicsLoadMemoryJPG(lua_State* L) {
  size_t length = 0;
  const char* data = luaL_checklstring(L, 1, &length);
  TPictureIO* picture = PushNewSprite(L);
  int width = 0, height = 0, components = 0;
  // The decoder takes an int length, hence the INT32_MAX bound.
  if (length > 0 && length <= INT32_MAX) {
    uint8_t* pixels = jpgd::DecodeJpegFromMemory(reinterpret_cast<const uint8_t*>(data), static_cast<int>(length), &width,
                                           &height, &components, 4);
    if (pixels) {
      picture->SetTransparency(eTransparencyAlpha, 0);
      picture->CreateFromPixels(pixels, width, height, 4);
      // The decoded buffer is released with std::free once CreateFromPixels has used it; a null
      // result leaves the sprite empty.
      std::free(pixels);
    }
  }
  return 1;
}

int GraphicsIndex(lua_State* L) {
  // Reads find only metatable entries, that is the names in kGraphicsFunctions; font and the
  // matrix names are write-only and read as nil.
  if (PushMetatableEntry(L, kLuaGraphicsMetatable, 2)) return 1;
  return 0;
}

int GraphicsNewIndex(lua_State* L) {
  // Writes never store into the table: only "font" and the four matrix names have an effect, and
  // any other key or value is dropped.
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  const std::string key = lua_tostring(L, 2);
  if (key == "font") {
    // Non-userdata values are ignored; a userdata goes through LuaCheckObject and is selected only
    // when a font manager exists.
    if (lua_type(L, 3) != LUA_TUSERDATA) return 0;
    TKestruneObject* object = LuaCheckObject(L, 3);
    if (TFontManager* fonts = FontManager()) fonts->SelectFont(TKesObjRef(object));
    return 0;
  }
  std::vector<float>* matrix = FindMatrix(key);
  if (!matrix || !lua_istable(L, 3)) return 0;
  // The old contents go before the new ones are read, so a table with no leading number leaves the
  // matrix empty; a non-table value has already returned, leaving it untouched.
  matrix->clear();
  LuaToFloats(L, *matrix, 3);  // stops at the first entry that is not a number, keeping the rest
  // Only matrix1 is forwarded, as just filled. Example: graphics.matrix1 = {1,0,0,0,1,0,0,0,1}
  // stores nine numbers and passes them to SetWorldTransform.
  if (matrix == &g_matrix1)
    if (TGraphicsInterface* g = GetGraphicsInterface()) g->SetWorldTransform(g_matrix1);
  return 0;
}

// ---- sprites ----

int SpriteIndex(lua_State* L) {
  // Metatable entries win over properties, so names such as new resolve first; only after that
  // must argument 1 be a sprite.
  if (PushMetatableEntry(L, kLuaGraphicsSpriteMetatable, 2)) return 1;
  const TPictureIO* picture = CheckSprite(L, 1);
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  const std::string key = lua_tostring(L, 2);
  if (key == "position") {
    LuaPushPoint(L, picture->GetPosition());
  } else if (key == "rotationCenter") {
    LuaPushPoint(L, picture->GetPivot());
  } else if (key == "rotation") {
    lua_pushnumber(L, picture->GetRotation());
  } else if (key == "scale") {
    lua_pushnumber(L, picture->GetDrawScale());
  } else if (key == "size") {
    lua_pushnumber(L, picture->GetScale());
  } else if (key == "shaderSet") {
    lua_pushinteger(L, picture->GetPassIndex());
  } else {
    return 0;
  }
  return 1;
}

int SpriteNewIndex(lua_State* L) {
  TPictureIO* picture = CheckSprite(L, 1);
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  const std::string key = lua_tostring(L, 2);
  // All current draw parameters are read so the single SetDrawParameters call below rewrites them
  // with only the assigned one changed. Example: sprite.rotation = 90 keeps pivot, scale and
  // shader set and sets rotation to 90.
  const TPoint pivot = picture->GetPivot();
  float rotation = picture->GetRotation();
  float scale = picture->GetDrawScale();
  int32_t shaderSet = picture->GetPassIndex();
  TPoint newPivot = pivot;
  if (lua_type(L, 3) == LUA_TNUMBER) {
    const double number = lua_tonumber(L, 3);
    if (key == "shaderSet") shaderSet = TruncateToInt32(number);
    else if (key == "rotation") rotation = static_cast<float>(number);
    else if (key == "scale") scale = static_cast<float>(number);
    else return 0;
  } else if (lua_istable(L, 3)) {
    TPoint point;
    // Tables count only for position and rotationCenter, and only when LuaToPoint accepts them;
    // any other combination is ignored without error.
    if (key != "position" && key != "rotationCenter") return 0;
    if (!LuaToPoint(L, point, 3)) return 0;
    if (key == "position") {
      // Position has its own setter, so SetDrawParameters is not called for it.
      picture->SetPosition(point, -1.0f);
      return 0;
    }
    newPivot = point;
  } else {
    return 0;
  }
  picture->SetDrawParameters(rotation, newPivot.x, newPivot.y, shaderSet, picture->GetApplyWorldTransform(), scale);
  return 0;
}

int SpriteNew(lua_State* L) {
  // Drops every argument, so a call with or without a receiver yields a fresh, empty sprite.
  lua_settop(L, 0);
  PushNewSprite(L);
  return 1;
}

int SpriteGc(lua_State* L) {
  TPictureIO*& slot = SpriteSlot(L, 1);
  // Nulling after delete makes any later CheckSprite raise an argument error instead of reaching
  // the freed picture.
  delete slot;
  slot = nullptr;
  return 0;
}

// FillMetatable stores every entry as a metatable field: the plain names are what GraphicsIndex
// and SpriteIndex hand out, and the __ names act as metamethods.
const luaL_Reg kGraphicsFunctions[] = {{"drawFont", GraphicsDrawFont},
                                       {"drawSprite", GraphicsDrawSprite},
                                       {"drawBox", GraphicsDoNothing},
                                       {"drawLine", GraphicsDoNothing},
                                       {"setDrawFunc", GraphicsSetDrawFunc},
                                       {"clipboard", GraphicsClipboard},
                                       {"loadFromFile", GraphicsLoadFromFile},
                                       {"loadMemoryJPG", GraphicsLoadMemoryJPG},
                                       {"loadMemoryPNG", LoadMemoryPicture<TPicturePNG>},
                                       {"loadMemoryWEBP", LoadMemoryPicture<TPictureWebP>},
                                       {"__index", GraphicsIndex},
                                       {"__newindex", GraphicsNewIndex},
                                       {"__gc", GraphicsDoNothing},
                                       {nullptr, nullptr}};

const luaL_Reg kSpriteFunctions[] = {{"new", SpriteNew},          {"__index", SpriteIndex},
                                     {"__newindex", SpriteNewIndex}, {"__call", GraphicsDoNothing},
                                     {"__gc", SpriteGc},           {nullptr, nullptr}};

void FillMetatable(lua_State* L, const char* name, const luaL_Reg* functions) {
  luaL_newmetatable(L, name);
  // luaL_newmetatable reuses an existing metatable of that name, so opening the module again
  // overwrites the same fields.
  for (const luaL_Reg* entry = functions; entry->name; ++entry) {
    lua_pushcfunction(L, entry->func);
    lua_setfield(L, -2, entry->name);
  }
  lua_pop(L, 1);
}

}  // namespace

TPictureIO* PushNewSprite(lua_State* L) {
  auto** slot = static_cast<TPictureIO**>(lua_newuserdata(L, sizeof(TPictureIO*)));
  *slot = nullptr;
  luaL_getmetatable(L, kLuaGraphicsSpriteMetatable);
  lua_setmetatable(L, -2);
  *slot = new TPictureIO();
  return *slot;
}

int OpenGraphicsModule(lua_State* L) {
  const int top = lua_gettop(L);
  FillMetatable(L, kLuaGraphicsSpriteMetatable, kSpriteFunctions);
  FillMetatable(L, kLuaGraphicsMetatable, kGraphicsFunctions);
  // An empty table, so every read and write reaches the metatable, since GraphicsNewIndex never
  // stores keys.
  lua_newtable(L);
  luaL_getmetatable(L, kLuaGraphicsMetatable);
  lua_setmetatable(L, -2);
  lua_setglobal(L, "graphics");
  lua_settop(L, top);
  return 0;
}

void RunGraphicsDrawChunk() {
  if (g_drawChunk.empty()) return;
  lua_State* L = LuaGetState();
  if (!L) return;
  const int top = lua_gettop(L);
  // The source is compiled again on every call; lua_pcall keeps a Lua error from unwinding into
  // the frame paint.
  if (luaL_loadstring(L, g_drawChunk.c_str()) == 0) lua_pcall(L, 0, LUA_MULTRET, 0);
  lua_settop(L, top);
}

const std::string& GetGraphicsDrawChunk() { return g_drawChunk; }

bool GetGraphicsModuleMatrix(const std::string& name, float out[9]) {
  const std::vector<float>* matrix = FindMatrix(name);
  // Example: after graphics.invMatrix1 = {1,0,0,0,1,0,0,0,1} this copies nine values and returns
  // true; a table like {1,2,"x"} stops filling at "x", leaves two entries and gives false.
  if (!matrix || matrix->size() != 9) return false;
  for (size_t i = 0; i < 9; ++i) out[i] = (*matrix)[i];
  return true;
}

const std::vector<float>& GetScriptWorldTransform() { return g_matrix1; }

void ResetGraphicsModule() {
  g_drawChunk.clear();
  // FindMatrix matches each of these four names, so the dereference never meets null.
  for (const char* name : {"matrix1", "textMatrix", "invMatrix1", "matrix2"}) FindMatrix(name)->clear();
  // Hands over the now empty matrix1 so the renderer's world transform is cleared too.
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->SetWorldTransform(g_matrix1);
}

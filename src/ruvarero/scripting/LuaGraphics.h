// The scripts' drawing module, the global table `graphics`: pictures loaded from files or from
// encoded bytes (PNG, WebP, JPEG) as sprites of the class "Kestrune.Sprite" (one TPictureIO each,
// with position, rotation, rotation centre, scale and shader set), drawing of sprites and texts,
// the clipboard text, the font for the texts, the transformation matrices that the renderer, the
// font drawing and the hit tests apply to objects marked for them, and the per-frame draw chunk
// that the frame paint runs after the scene. Nothing is stored in the table itself: reads and
// writes go through its metatable "Kestrune.TGraphics". Main thread only.
#pragma once

#include <string>
#include <vector>

struct lua_State;
class TPictureIO;

inline constexpr char kLuaGraphicsMetatable[] = "Kestrune.TGraphics";
inline constexpr char kLuaGraphicsSpriteMetatable[] = "Kestrune.Sprite";

// Creates both metatables and sets the global `graphics`; the stack is left as it was found.
int OpenGraphicsModule(lua_State* L);
// Pushes a new sprite userdata that owns a new, empty picture; the picture.
TPictureIO* PushNewSprite(lua_State* L);

// The frame paint calls this once per frame, after the scene is painted and before the
// interfaces and texts: when a draw chunk is set (`graphics.setDrawFunc`), it is compiled and run
// on the engine's Lua state with no arguments; its results and any error are dropped.
void RunGraphicsDrawChunk();
const std::string& GetGraphicsDrawChunk();

// A script matrix of the module ("matrix1", "invMatrix1", "textMatrix", "matrix2") when it holds
// exactly nine numbers, row by row; false otherwise. The world's matrix look-up (hit tests with
// invMatrix1, snoop animations with matrix1) reads them through this.
bool GetGraphicsModuleMatrix(const std::string& name, float out[9]);

// graphics.matrix1 as the scripts last set it (the numbers up to the first entry that is not one);
// each assignment hands a copy to the renderer as its world transform
// (TGraphicsInterface::SetWorldTransform).
const std::vector<float>& GetScriptWorldTransform();

// Forgets the draw chunk and every matrix (the renderer's world transform and the text matrix
// included); the player's scripting shutdown calls it.
void ResetGraphicsModule();

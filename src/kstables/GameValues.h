// The values of the game object's fields that the player branches on, under the names that
// scripts know them by: how one scene changes into the next (GameFadeEffect) and what the
// post-processing shaders leave out (GameShaderExclude). The numbers are stored in project files
// and savegames: they never change.
#pragma once

// Values of GameFadeEffect.
enum TFadeEffect : int {
  kFadeNo = 0,
  kFadeIn = 1,
  kFadeOut = 2,
  kFadeInAndOut = 3,
  kFadeToNew = 4,
  kShiftLeft = 5,  // the two slides move the interfaces with the scenes
  kShiftRight = 6,
  kTunnelEffect = 7,
};

// Values of GameShaderExclude: the frame is split before what is excluded, which is then drawn
// over the shaded frame.
enum TShaderExclude : int {
  kShaderExcludeNothing = 0,
  kShaderExcludeInterfaces = 1,      // the interfaces and everything after them
  kShaderExcludeTextsAndCursor = 2,  // the texts, the action text and the cursor
  kShaderExcludeCursor = 3,          // the cursor, unless it is drawn with the action text
};

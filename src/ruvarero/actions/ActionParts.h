// The action parts that change the world: scenes and views, characters, items and scene objects
// (ActionPartsWorld.cpp), and texts, sounds, animations, dialogs, interfaces, the cursor, screen
// effects, videos and savegames (ActionPartsMedia.cpp). The interpreter hands every such part to
// TActionParts through the action-part seam; the parts read the part's fields, write data fields
// (whose change notifications reach the world objects) and call the game control, its scene
// control, cursor control and interaction state through the world's interfaces. Main thread only.
#pragma once

#include "ruvarero/actions/Action.h"
#include "ruvarero/world/WorldServices.h"

class TGAnimation;

class TActionParts : public TWorldActionParts {
 public:
  void ExecutePart(THAction& action, const TKesObjRef& part, int command, bool skipMode, CutsceneSkipResult* result,
                   TActionPartOutcome& outcome) override;
  void HideSkippedAnimation(const TKesObjRef& animation) override;

  // Scenes, characters, items and objects; false when the command is not one of theirs.
  static bool ExecuteWorldPart(THAction& action, const TKesObjRef& part, int command, bool skipMode,
                               CutsceneSkipResult* result, TActionPartOutcome& outcome);
  // Texts, sounds, animations, dialogs, interfaces, the cursor, screen effects, videos and
  // savegames; false when the command is not one of theirs.
  static bool ExecuteMediaPart(THAction& action, const TKesObjRef& part, int command, bool skipMode,
                               CutsceneSkipResult* result, TActionPartOutcome& outcome);
};

// The animation operations that action parts and the animation script commands share.
// Starts an animation for its owner (its parent object). An outfit's animation is played by the
// outfit's character (or the current one) as its character animation, unless that character
// already plays one (null then). Any other animation starts only when it is not active already,
// and the owner's run-time object takes it as its current animation. The running animation, also
// a preloaded entry that was shown, is marked as started by the user; null when nothing started.
TGAnimation* StartAnimationByUser(const TKesObjRef& animation, bool reverse);
// Stops an animation: an outfit's animation only when its character plays it as its character
// animation (the character returns to its state animation); any other is hidden.
void StopAnimationByUser(const TKesObjRef& animation);
// An animation (table 9) is active; a character (table 0) plays a character animation; false for
// anything else.
bool IsAnimationRunning(const TKesObjRef& object);

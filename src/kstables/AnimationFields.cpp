// Fields of a game's moving pictures and effects: animations and their frames, sprites, particle
// emitters and particle systems, and 3D models; with the defaults of new objects.
#include <filesystem>

#include "datastruct/KesObjRef.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameSchema.h"
#include "kstables/SchemaRows.h"

namespace {

// Declares the field tables of animations, animation frames, sprites, particle emitters, particle
// containers and 3D models, and registers each one through AddSchemaFields with the file and
// program versions. Animations, frames, emitters and containers also get a create callback that
// writes starting values into each new object; sprites and models get none. The Rows functions
// return spans over the same static tables. The emitter callback is the largest: it builds one
// 100-point zero curve, one 100-point unit curve and one control-point list per new emitter, and
// reuses them for several list fields.
const TSchemaField kAnimationsFields[] = {
    {184, t_bool, eNoTable, kP, 1, -1, -1, -1},                       // AnimationLoopRandom
    {185, t_bool, eNoTable, kP, -1, 112, -1, -1},                     // AnimationOppositeDirection
    {186, t_bool, eNoTable, kP, -1, 112, -1, -1},                     // AnimationRandomOrder
    {187, t_int, eNoTable, kP, 1, -1, -1, -1},                        // AnimationNumberOfLoops
    {188, t_int, eNoTable, kP, 1, -1, -1, -1},                        // AnimationPause
    {189, t_point, eNoTable, kP, 1, -1, -1, -1},                      // AnimationPosition
    {190, t_link, eNoTable, kP, 1, -1, -1, -1},                       // AnimationAction
    {235, t_sprites, eNoTable, kP, 18, -1, -1, -1},                   // AnimationSprites
    {284, t_link, eNoTable, kP, 23, -1, -1, -1},                      // AnimationMirror
    {285, t_int, eNoTable, kP, 23, -1, -1, -1},                       // AnimationDirection
    {338, t_bool, eNoTable, kP, 24, -1, -1, -1},                      // AnimationMove
    {344, t_bool, eNoTable, kP, 25, -1, -1, -1},                      // AnimationUseIndividualPause
    {360, t_sprite, eNoTable, kP, 27, 111, -1, -1},                   // AnimationStandingSprite
    {366, t_bool, eNoTable, kP, 30, 111, -1, -1},                     // AnimationResetPosition
    {367, t_point, eNoTable, kP, 30, -1, -1, -1},                     // AnimationCenter
    {576, t_links, eNoTable, kP, 54, -1, -1, -1},                     // AnimationPropertyFrames
    {656, t_int, eNoTable, kP, 112, -1, -1, -1},                      // AnimationReplay
    {726, t_int, eNoTable, kP, 142, -1, -1, -1},                      // AnimationModelAnimIndex
    {727, t_int, eNoTable, kP, 142, -1, -1, -1},                      // AnimationModelAnimSpeed
    {760, t_floats, eNoTable, kP, 166, -1, -1, -1},                   // AnimationWalkSteps
};

// All five frame rows use kP with 1 in the fifth value. SetAnimationFrameDefaults writes only the
// volume and balance ints.
const TSchemaField kAnimationFramesFields[] = {
    {571, t_int, eNoTable, kP, 1, -1, -1, -1},                        // AnimationFrameIndex
    {572, t_path, eNoTable, kP, 1, -1, -1, -1},                       // AnimationFrameSound
    {573, t_int, eNoTable, kP, 1, -1, -1, -1},                        // AnimationFrameSoundVolume
    {574, t_int, eNoTable, kP, 1, -1, -1, -1},                        // AnimationFrameSoundBalance
    {575, t_link, eNoTable, kP, 1, -1, -1, -1},                       // AnimationFrameAction
};

// Holds a single row. RegisterSpritesFields installs no create callback for it.
const TSchemaField kSpritesFields[] = {
    {237, t_sprite, eNoTable, kP, 18, -1, -1, -1},                    // SpriteSprite
};

// Most rows carry 41 in the fifth value. Five float rows (XPos, YPos, EmitterWidth, EmitterHeight,
// EmitterDepth) also carry 152 or 157 in the sixth. Those same numbers appear as the fifth value
// of the int rows at the end (PosX, PosY, EmitterSizeX, EmitterSizeY, EmitterSizeZ).
// SetParticleDefaults writes those int rows and none of the five float rows.
const TSchemaField kParticlesFields[] = {
    {392, t_path, eNoTable, kP, 41, -1, -1, -1},                      // ParticleTexture
    {393, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleMaterialMode
    {394, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleTilesX
    {395, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleTilesY
    {396, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleType
    {397, t_float, eNoTable, kP, 41, 152, -1, -1},                    // ParticleXPos
    {398, t_float, eNoTable, kP, 41, 152, -1, -1},                    // ParticleYPos
    {399, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleEmitterType
    {400, t_float, eNoTable, kP, 41, 157, -1, -1},                    // ParticleEmitterWidth
    {401, t_float, eNoTable, kP, 41, 157, -1, -1},                    // ParticleEmitterHeight
    {402, t_float, eNoTable, kP, 41, 157, -1, -1},                    // ParticleEmitterDepth
    {403, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleMaxParticles
    {404, t_float, eNoTable, kP, 41, -1, -1, -1},                     // ParticlePerTime
    {405, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticlePhiX
    {406, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticlePhiY
    {407, t_float, eNoTable, kP, 41, -1, -1, -1},                     // ParticleMinSize
    {408, t_float, eNoTable, kP, 41, -1, -1, -1},                     // ParticleMaxSize
    {409, t_float, eNoTable, kP, 41, -1, -1, -1},                     // ParticleMinVelocity
    {410, t_float, eNoTable, kP, 41, -1, -1, -1},                     // ParticleMaxVelocity
    {411, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleMinLife
    {412, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleMaxLife
    {413, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleMinColor
    {414, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleMaxColor
    {415, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleRotationX
    {416, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleRotationZ
    {417, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleActiveStages
    {418, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleBlendColor0
    {419, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleBlendColor1
    {420, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleBlendColor2
    {421, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleBlendColor3
    {422, t_floats, eNoTable, kP, 41, -1, -1, -1},                    // ParticleBlendColorCurve0
    {423, t_floats, eNoTable, kP, 41, -1, -1, -1},                    // ParticleBlendColorCurve1
    {424, t_floats, eNoTable, kP, 41, -1, -1, -1},                    // ParticleBlendColorCurve2
    {425, t_floats, eNoTable, kP, 41, -1, -1, -1},                    // ParticleBlendColorCurve3
    {426, t_ints, eNoTable, kP, 41, -1, -1, -1},                      // ParticleColorControlPoints0
    {427, t_ints, eNoTable, kP, 41, -1, -1, -1},                      // ParticleColorControlPoints1
    {428, t_ints, eNoTable, kP, 41, -1, -1, -1},                      // ParticleColorControlPoints2
    {429, t_ints, eNoTable, kP, 41, -1, -1, -1},                      // ParticleColorControlPoints3
    {430, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleForceType
    {431, t_float, eNoTable, kP, 41, -1, -1, -1},                     // ParticleForceStrength
    {432, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleForceRotationX
    {433, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleForceRotationZ
    {434, t_float, eNoTable, kP, 41, -1, -1, -1},                     // ParticleForceXPos
    {435, t_float, eNoTable, kP, 41, -1, -1, -1},                     // ParticleForceYPos
    {436, t_float, eNoTable, kP, 41, -1, -1, -1},                     // ParticleForceZPos
    {437, t_float, eNoTable, kP, 41, -1, -1, -1},                     // ParticleForceBlend
    {438, t_floats, eNoTable, kP, 41, -1, -1, -1},                    // ParticleBlendSizeCurve
    {439, t_ints, eNoTable, kP, 41, -1, -1, -1},                      // ParticleSizeControlPoints
    {443, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleBlendMaxTile
    {444, t_floats, eNoTable, kP, 41, -1, -1, -1},                    // ParticleBlendTilesCurve
    {445, t_ints, eNoTable, kP, 41, -1, -1, -1},                      // ParticleBlendTilesControlPoints
    {741, t_int, eNoTable, kP, 152, -1, -1, -1},                      // ParticlePosX
    {742, t_int, eNoTable, kP, 152, -1, -1, -1},                      // ParticlePosY
    {746, t_int, eNoTable, kP, 157, -1, -1, -1},                      // ParticleEmitterSizeX
    {747, t_int, eNoTable, kP, 157, -1, -1, -1},                      // ParticleEmitterSizeY
    {748, t_int, eNoTable, kP, 157, -1, -1, -1},                      // ParticleEmitterSizeZ
};

// ParticleContainerParticles is the only row in this file that names a table, eParticles, instead
// of eNoTable. It also uses 1 in the fifth value, where the other three container rows use 41.
const TSchemaField kParticleContainersFields[] = {
    {451, t_links, eParticles, kP, 1, -1, -1, -1},                    // ParticleContainerParticles
    {446, t_float, eNoTable, kP, 41, -1, -1, -1},                     // ParticleContainerCameraZPosition
    {447, t_float, eNoTable, kP, 41, -1, -1, -1},                     // ParticleContainerCameraZoom
    {442, t_int, eNoTable, kP, 41, -1, -1, -1},                       // ParticleContainerLeadTime
};

// A model holds one path and a list of texture paths. RegisterModelsFields installs no create
// callback.
const TSchemaField kModelsFields[] = {
    {706, t_path, eNoTable, kP, 140, -1, -1, -1},                     // ModelModel
    {707, t_paths, eNoTable, kP, 140, -1, -1, -1},                    // ModelTextures
};

// Create callback for animations; all writes are silent. A new animation starts at point (0, 0)
// with pause 20, one loop and replay 0, while its sprites and links stay unset.
void SetAnimationDefaults(TKestruneObject* object) {
  TKesObjRef animation(object);
  animation.SetPoint(TGameXML::AnimationPosition, TPoint{0, 0}, TWriteMode::kSilent);
  animation.SetInt(TGameXML::AnimationPause, 20, TWriteMode::kSilent);
  animation.SetInt(TGameXML::AnimationNumberOfLoops, 1, TWriteMode::kSilent);
  animation.SetInt(TGameXML::AnimationReplay, 0, TWriteMode::kSilent);
}

// Both frame defaults use kNotifyOnChange: sound volume 100 and balance 0. The sound path and
// action stay unset.
void SetAnimationFrameDefaults(TKestruneObject* object) {
  TKesObjRef frame(object);
  frame.SetInt(TGameXML::AnimationFrameSoundVolume, 100, TWriteMode::kNotifyOnChange);
  frame.SetInt(TGameXML::AnimationFrameSoundBalance, 0, TWriteMode::kNotifyOnChange);
}

// A new emitter: curves of 100 points over a particle's life, with control points at both ends.
void SetParticleDefaults(TKestruneObject* object) {
  // The three vectors below are built once per call and passed by reference to every list setter
  // that follows.
  TKesObjRef particle(object);
  // zeros is 100 entries of 0.0f, used for the four colour curves and the tile curve.
  const TFloatVector zeros(100, 0.0f);
  // ones is 100 entries of 1.0f, used only for the size curve.
  const TFloatVector ones(100, 1.0f);
  // This is non-const because its ends are overwritten. With 100 entries, index 0 and index 99
  // become 1 and indices 1 to 98 stay 0.
  TIntVector controlPoints(100, 0);
  controlPoints.front() = 1;
  controlPoints.back() = 1;

  // The texture starts as a default-constructed, empty std::filesystem::path.
  particle.SetPath(TGameXML::ParticleTexture, std::filesystem::path(), TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticleMaterialMode, 2, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticleTilesX, 1, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticleTilesY, 1, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticleType, 1, TWriteMode::kNotifyOnChange);
  // Position and emitter size are written to the int rows (PosX, PosY, EmitterSizeX/Y/Z). The
  // float rows for the same quantities get no value.
  particle.SetInt(TGameXML::ParticlePosX, 200, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticlePosY, 200, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticleEmitterType, 1, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticleEmitterSizeX, 200, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticleEmitterSizeY, 200, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticleEmitterSizeZ, 0, TWriteMode::kNotifyOnChange);
  // Caps and rates: 250 particles, 1.0f per time, and both phi angles 22.
  particle.SetInt(TGameXML::ParticleMaxParticles, 250, TWriteMode::kNotifyOnChange);
  particle.SetFloat(TGameXML::ParticlePerTime, 1.0f, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticlePhiX, 22, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticlePhiY, 22, TWriteMode::kNotifyOnChange);
  // Each range pair is written as its lower bound and then its upper bound: size 0.03 to 0.3,
  // velocity 0.01 to 0.02.
  particle.SetFloat(TGameXML::ParticleMinSize, 0.03f, TWriteMode::kNotifyOnChange);
  particle.SetFloat(TGameXML::ParticleMaxSize, 0.3f, TWriteMode::kNotifyOnChange);
  particle.SetFloat(TGameXML::ParticleMinVelocity, 0.01f, TWriteMode::kNotifyOnChange);
  particle.SetFloat(TGameXML::ParticleMaxVelocity, 0.02f, TWriteMode::kNotifyOnChange);
  // MinLife and MaxLife are both 60.
  particle.SetInt(TGameXML::ParticleMinLife, 60, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticleMaxLife, 60, TWriteMode::kNotifyOnChange);
  // Both colour bounds are written as plain ints.
  particle.SetInt(TGameXML::ParticleMinColor, 0x7F7F7F, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticleMaxColor, 0xFFFFFF, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticleRotationX, 0, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticleRotationZ, 0, TWriteMode::kNotifyOnChange);
  // ActiveStages is 1, yet the loops below still fill all four stage slots.
  particle.SetInt(TGameXML::ParticleActiveStages, 1, TWriteMode::kNotifyOnChange);
  // Each of the four stage blend colours is set to 0.
  for (TFieldId field : {TGameXML::ParticleBlendColor0, TGameXML::ParticleBlendColor1, TGameXML::ParticleBlendColor2,
                         TGameXML::ParticleBlendColor3})
    particle.SetInt(field, 0, TWriteMode::kNotifyOnChange);
  // All four colour curves get the shared zeros vector: 100 points at 0.0f.
  for (TFieldId field : {TGameXML::ParticleBlendColorCurve0, TGameXML::ParticleBlendColorCurve1,
                         TGameXML::ParticleBlendColorCurve2, TGameXML::ParticleBlendColorCurve3})
    particle.SetFloatList(field, zeros, TWriteMode::kNotifyOnChange);
  // All four colour control-point lists get the shared controlPoints vector, with 1 at both ends
  // and 0 in between. In total, six fields receive this same vector.
  for (TFieldId field : {TGameXML::ParticleColorControlPoints0, TGameXML::ParticleColorControlPoints1,
                         TGameXML::ParticleColorControlPoints2, TGameXML::ParticleColorControlPoints3})
    particle.SetIntList(field, controlPoints, TWriteMode::kNotifyOnChange);
  // The force block starts with type 0, strength 0.0f, no rotation and its origin at (0, 0, 0).
  particle.SetInt(TGameXML::ParticleForceType, 0, TWriteMode::kNotifyOnChange);
  particle.SetFloat(TGameXML::ParticleForceStrength, 0.0f, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticleForceRotationX, 0, TWriteMode::kNotifyOnChange);
  particle.SetInt(TGameXML::ParticleForceRotationZ, 0, TWriteMode::kNotifyOnChange);
  particle.SetFloat(TGameXML::ParticleForceXPos, 0.0f, TWriteMode::kNotifyOnChange);
  particle.SetFloat(TGameXML::ParticleForceYPos, 0.0f, TWriteMode::kNotifyOnChange);
  particle.SetFloat(TGameXML::ParticleForceZPos, 0.0f, TWriteMode::kNotifyOnChange);
  // ForceBlend is 0.999f, not 1.0f.
  particle.SetFloat(TGameXML::ParticleForceBlend, 0.999f, TWriteMode::kNotifyOnChange);
  // The size curve uses ones while the colour and tile curves use zeros. Its control points are
  // the same shared list.
  particle.SetFloatList(TGameXML::ParticleBlendSizeCurve, ones, TWriteMode::kNotifyOnChange);
  particle.SetIntList(TGameXML::ParticleSizeControlPoints, controlPoints, TWriteMode::kNotifyOnChange);
  // BlendMaxTile is -1. The tile curve and its control points that follow are the same zeros and
  // controlPoints values used for the colour stages.
  particle.SetInt(TGameXML::ParticleBlendMaxTile, -1, TWriteMode::kNotifyOnChange);
  particle.SetFloatList(TGameXML::ParticleBlendTilesCurve, zeros, TWriteMode::kNotifyOnChange);
  particle.SetIntList(TGameXML::ParticleBlendTilesControlPoints, controlPoints, TWriteMode::kNotifyOnChange);
}

// Create callback for particle containers, with three writes using kNotifyOnChange. The particle
// list stays empty.
void SetParticleContainerDefaults(TKestruneObject* object) {
  TKesObjRef container(object);
  container.SetInt(TGameXML::ParticleContainerLeadTime, 0, TWriteMode::kNotifyOnChange);
  // The camera starts at Z position -3.0f.
  container.SetFloat(TGameXML::ParticleContainerCameraZPosition, -3.0f, TWriteMode::kNotifyOnChange);
  // The zoom is the float quotient 2.0f / 3.0f, about 0.6667f, computed in float.
  container.SetFloat(TGameXML::ParticleContainerCameraZoom, 2.0f / 3.0f, TWriteMode::kNotifyOnChange);
}

}  // namespace

// Each static array converts to a std::span covering its full length. Rows added to a table reach
// both the span and the Register call.
std::span<const TSchemaField> AnimationsRows() { return kAnimationsFields; }
std::span<const TSchemaField> AnimationFramesRows() { return kAnimationFramesFields; }
std::span<const TSchemaField> SpritesRows() { return kSpritesFields; }
std::span<const TSchemaField> ParticlesRows() { return kParticlesFields; }
std::span<const TSchemaField> ParticleContainersRows() { return kParticleContainersFields; }
std::span<const TSchemaField> ModelsRows() { return kModelsFields; }

// The fields are added first, then the callback that writes position, pause, loops and replay.
void RegisterAnimationsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetAnimationsTypeGroup();
  AddSchemaFields(group, kAnimationsFields, fileVersion, programVersion);
  group.SetCreateCallback(SetAnimationDefaults);
}

// The frame callback writes two ints, both present in kAnimationFramesFields.
void RegisterAnimationFramesFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetAnimationFramesTypeGroup();
  AddSchemaFields(group, kAnimationFramesFields, fileVersion, programVersion);
  group.SetCreateCallback(SetAnimationFrameDefaults);
}

// Sprites get their single field and no create callback.
void RegisterSpritesFields(int fileVersion, int programVersion) {
  AddSchemaFields(GetSpritesTypeGroup(), kSpritesFields, fileVersion, programVersion);
}

// The emitter callback writes int, float, path and list fields, all present in kParticlesFields.
void RegisterParticlesFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetParticlesTypeGroup();
  AddSchemaFields(group, kParticlesFields, fileVersion, programVersion);
  group.SetCreateCallback(SetParticleDefaults);
}

// The container callback writes lead time, camera Z position and zoom.
void RegisterParticleContainersFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetParticleContainersTypeGroup();
  AddSchemaFields(group, kParticleContainersFields, fileVersion, programVersion);
  group.SetCreateCallback(SetParticleContainerDefaults);
}

// Models get their two fields and no create callback.
void RegisterModelsFields(int fileVersion, int programVersion) {
  AddSchemaFields(GetModelsTypeGroup(), kModelsFields, fileVersion, programVersion);
}

/*
 * Test doubles and a harness for the world code. The recorders keep what they are asked, such as
 * sound signals, drawn pictures, sprite uploads and draws, action-part commands and game-control
 * calls, and forward the rest to whatever graphics interface is installed. TWorldHarness seeds the
 * random source, points every world service at its own members, and moves time with Frame, which
 * advances the test clock and then runs animations and actions once. Its builders create scenes,
 * characters, actions with parts, animations and other objects in its database. The destructor
 * clears the static running lists and handlers before taking the services away.
 */
#include "tests/support/WorldHarness.h"

#include <cstdio>

#include "baselib/Random.h"
#include "graphicslib/PictureIO.h"
#include "graphicslib/Texture.h"
#include "kstables/GameIds.h"
#include "kstables/TextLanguage.h"
#include "platform/Clock.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/world/Character.h"
#include "ruvarero/world/GameText.h"
#include "ruvarero/world/SceneActionArea.h"

namespace {

// Eight zero-padded lowercase digits, e.g. 0xFF gives "000000ff", so recorded calls compare
// exactly as strings.
std::string Hex(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08x", value);
  return buffer;
}

// Two decimals, e.g. 0.5f gives "0.50".
std::string Fixed(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
  return buffer;
}

}  // namespace

// ---- recorders ----

void TRecordingSound::OnSignal(const TSignal& request, TSignal& reply) {
  // Every request is recorded. The reply code stays 0 unless a query below is answered.
  reply.code = 0;
  requests.push_back(request);
  // The speech volume is answered only when speechVolume is 0 or more. A negative value leaves the
  // reply at 0.
  if (request.code == kSoundSignalSpeechVolume && speechVolume >= 0) {
    reply.code = kSoundSignalSpeechVolume;
    reply.values[0] = speechVolume;
  } else if (request.code == kSoundSignalIsPlaying) {
    reply.code = kSoundSignalIsPlaying;
    // The reply is 1 only for a file name in playing. A stop request for that name removes it, so
    // a later query replies 0.
    reply.values[0] = playing.count(request.fileName) ? 1 : 0;
  } else if (request.code == kSoundSignalStop) {
    playing.erase(request.fileName);
  }
}

void TRecordingDrawing::DrawPicture(TPictureIO* picture, float alpha, uint32_t tint) {
  // Only the alpha and the tint are recorded. The picture pointer is not used.
  calls.push_back("picture " + Fixed(alpha) + " " + Hex(tint));
}
void TRecordingDrawing::ReleasePicture(TPictureIO* picture) { calls.push_back("release picture"); }
bool TRecordingDrawing::IsSceneMatrixOn() const {
  // This and the forwarding methods below act only when a graphics interface is installed.
  // Otherwise they do nothing or give false or null.
  const TGraphicsInterface* g = GetGraphicsInterface();
  return g && g->IsSceneMatrixOn();
}
void TRecordingDrawing::SetSceneMatrixOn(bool on) {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->SetSceneMatrixOn(on);
}
bool TRecordingDrawing::BeginFrame() {
  TGraphicsInterface* g = GetGraphicsInterface();
  // BeginFrame reports false when no interface is installed.
  if (g) g->BeginScene(true, 0);
  return g != nullptr;
}
void TRecordingDrawing::DrawParticleSystem(TParticleSystem& system) {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->DrawParticleSystem(system);
}
void TRecordingDrawing::FillRect(const TRect& rect, uint32_t colour, float alpha) {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->FillRect(rect, colour, alpha);
}
TPictureIO* TRecordingDrawing::GetScreenPicture() {
  TGraphicsInterface* g = GetGraphicsInterface();
  return g ? &g->GetScreenPicture() : nullptr;
}
void TRecordingDrawing::ReleaseScreenPicture() {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->ReleaseScreenPicture(false);
}
TMemoryBlock* TRecordingDrawing::GetTextureMemoryBlock() {
  TGraphicsInterface* g = GetGraphicsInterface();
  return g ? g->GetTextureMemoryBlock() : nullptr;
}
TMemoryBlock* TRecordingDrawing::GetLightMapBlock() {
  TGraphicsInterface* g = GetGraphicsInterface();
  return g ? g->GetLightMapBlock() : nullptr;
}
void TRecordingDrawing::AddPictureRequests(const std::vector<TPictureIO*>& pictures) {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->GetPictureQueue().AddRequests(pictures);
}
void TRecordingDrawing::RemovePictureRequests(const std::vector<TPictureIO*>& pictures) {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->GetPictureQueue().RemoveRequests(pictures);
}
void TRecordingDrawing::RemoveCachedSprite(const std::wstring& key) {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->RemoveCachedSprite(key);
}

// The renderer installs itself as the global graphics interface, so TRecordingDrawing's forwarding
// reaches it.
TRecordingRenderer::TRecordingRenderer() : TNullRenderer(1024, 1, 1024) { SetGraphicsInterface(this); }

TRecordingRenderer::~TRecordingRenderer() {
  // The global is cleared only if it still points here, so a renderer installed later stays in
  // place.
  if (GetGraphicsInterface() == this) SetGraphicsInterface(nullptr);
}

bool TRecordingRenderer::UploadSprite(TTextureSprite*& out, const uint8_t* pixels, int width, int height,
                                      int bytesPerPixel, int pitch, bool untrimmed) {
  // The caller receives a new sprite, and no pixels are copied. The size assumes 4 bytes a pixel
  // whatever bytesPerPixel is, e.g. 10x20 gives 800.
  out = new TTextureSprite();
  out->SetDimensions(width, height);
  out->SetSize(width * height * 4);
  ++uploads;
  return true;
}

void TRecordingRenderer::DrawSprite(const TTextureSprite* sprite, const TRect& source, const TRectF& dest, float alpha,
                                    bool mirrored, const uint32_t* colour, int passIndex, float rotation,
                                    const int* pivot, float scale, bool applyWorldTransform) {
  SpriteDraw draw;
  draw.dest = dest;
  draw.alpha = alpha;
  draw.mirrored = mirrored;
  // A null colour is recorded as opaque white.
  draw.colour = colour ? *colour : 0xFFFFFFFFu;
  draw.passIndex = passIndex;
  draw.rotation = rotation;
  // Without a pivot, the draw keeps SpriteDraw's default pivot.
  if (pivot) {
    draw.pivot[0] = pivot[0];
    draw.pivot[1] = pivot[1];
  }
  draw.scale = scale;
  draw.applyWorld = applyWorldTransform;
  // Whether the scene matrix was on is taken at the moment of the draw.
  draw.sceneDrawing = IsSceneMatrixOn();
  draws.push_back(draw);
}

void TRecordingRenderer::DrawSpriteLightmapped(const TTextureSprite*, const TRect&, const TRectF& dest, float alpha,
                                               bool mirrored, const TTextureSprite*, const void*) {
  // A lightmapped draw records only the destination, alpha and mirroring. Its other fields keep
  // their defaults.
  SpriteDraw draw;
  draw.dest = dest;
  draw.alpha = alpha;
  draw.mirrored = mirrored;
  draws.push_back(draw);
}

void TRecordingActionParts::ExecutePart(THAction& action, const TKesObjRef& part, int command, bool skipMode,
                                        CutsceneSkipResult* result, TActionPartOutcome& outcome) {
  // commands and skipModes grow together, so index i of each belongs to the same call. The
  // handler, if set, decides the outcome.
  commands.push_back(command);
  skipModes.push_back(skipMode);
  if (handler) handler(action, part, command, skipMode, outcome);
}

void TFakeGameControl::SetCurrentCharacter(const TKesObjRef& character, const TKesObjRef& scene) {
  calls.push_back("SetCurrentCharacter");
  currentCharacterData = character;
  // An invalid scene leaves the current scene as it was.
  if (!scene.IsInvalid()) currentScene = scene;
}

TManagedObject* TFakeGameControl::FindCharacter(const TKesObjRef& character) const {
  // A linear search that skips null entries and compares each entry as a TKesObjRef.
  for (TManagedObject* c : characters)
    if (c && static_cast<const TKesObjRef&>(*c) == character) return c;
  return nullptr;
}

// ---- the harness ----

TWorldHarness::TWorldHarness(uint64_t seed) {
  // Seeded first, so every random draw in the test follows from seed.
  SeedRandom(seed);
  control.sound = &sound;
  // Texts start in the language the game object names as its standard language.
  SetCurrentTextLanguage(Game().GetLink(TGameXML::GameStandardLanguage));
  // Every service points at a member of this harness, so they are only valid while it lives.
  TWorldServices services;
  services.gameControl = &control;
  services.characters = &control;
  services.texts = &control;
  services.interfaces = &control;
  services.sceneView = &control;
  services.input = &control;
  services.savegames = &control;
  services.media = &control;
  services.scripting = &scripting;
  services.drawing = &drawing;
  services.actionParts = &actionParts;
  SetWorldServices(services);
  // The menu stopwatch starts with the harness.
  TGAction::GetMenuStopwatch().Start();
}

TWorldHarness::~TWorldHarness() {
  // Running animations and actions are cleared while the services still point at the members.
  // Those members are destroyed only after this body has finished.
  TGAnimation::ClearRunningAnimations();
  TGAnimation::SetAnimationStartedHandler(std::wstring());
  TGAnimation::SetAnimationStoppedHandler(std::wstring());
  TGAction::ClearRunningActions();
  FreeSceneActionAreas();
  TGCharacter::SetAnimationIndexHook(std::string());
  TGText::SetTextStartedHandler(std::wstring());
  TGText::SetTextStoppedHandler(std::wstring());
  TGText::SetTextPositionHook(std::wstring());
  // An empty service set leaves no global pointing into this harness.
  SetWorldServices(TWorldServices());
}

void TWorldHarness::Frame(int64_t ms) {
  // The clock moves first, so the updates see the new time. Actions are executed before the
  // finished ones are removed.
  clock.Advance(ms);
  TGAnimation::UpdateRunningAnimations();
  TGAction::ExecuteRunningActions();
  TGAction::RemoveFinishedActions();
}

TKesObjRef TWorldHarness::Scene(const char* name, bool menu) {
  // Owned by the game object in GameSceneLinks.
  TKesObjRef scene = database.CreateObject(eScenes, Game(), TGameXML::GameSceneLinks);
  scene.SetName(TUtf8String(name));
  scene.SetBool(TGameXML::SceneIsMenu, menu, TWriteMode::kSilent);
  return scene;
}

TKesObjRef TWorldHarness::Character(const char* name) {
  TKesObjRef character = database.CreateObject(eCharacters, Game(), TGameXML::GameCharacterLinks);
  character.SetName(TUtf8String(name));
  return character;
}

TKesObjRef TWorldHarness::Value(const char* name, int value) {
  // Each call makes a new "values" scene, so two values live in two scenes.
  TKesObjRef home = Scene("values");
  TKesObjRef object = database.CreateObject(eValues, home, TGameXML::SceneValues);
  object.SetName(TUtf8String(name));
  object.SetInt(TGameXML::ValueInt, value, TWriteMode::kSilent);
  return object;
}

TKesObjRef TWorldHarness::Condition(const char* name, bool value) {
  // As with Value, each condition gets a scene of its own.
  TKesObjRef home = Scene("conditions");
  TKesObjRef object = database.CreateObject(eConditions, home, TGameXML::SceneConditions);
  object.SetName(TUtf8String(name));
  object.SetBool(TGameXML::ConditionValue, value, TWriteMode::kSilent);
  return object;
}

TKesObjRef TWorldHarness::Object(const TKesObjRef& scene, const char* name) {
  TKesObjRef object = database.CreateObject(eObjects, scene, TGameXML::SceneObjects);
  object.SetName(TUtf8String(name));
  return object;
}

TKesObjRef TWorldHarness::Item(const char* name) {
  // Items are objects owned by the game in GameItems and marked with ObjectIsItem.
  TKesObjRef item = database.CreateObject(eObjects, Game(), TGameXML::GameItems);
  item.SetName(TUtf8String(name));
  item.SetBool(TGameXML::ObjectIsItem, true, TWriteMode::kSilent);
  return item;
}

TKesObjRef TWorldHarness::Interface(const char* name) {
  TKesObjRef face = database.CreateObject(eInterfaces, Game(), TGameXML::GameInterfaces);
  face.SetName(TUtf8String(name));
  return face;
}

TKesObjRef TWorldHarness::CommandButton(const TKesObjRef& face, const char* name, bool standard) {
  TKesObjRef button = database.CreateObject(eButtons, face, TGameXML::InterfaceButtons);
  button.SetName(TUtf8String(name));
  button.SetInt(TGameXML::ButtonType, 3, TWriteMode::kSilent);
  // With standard set, the interface also links the button as its standard command.
  if (standard) TKesObjRef(face).AddLink(TGameXML::InterfaceStandardCommand, button, TLinkNotify::kQuiet);
  return button;
}

TKesObjRef TWorldHarness::Action(const char* name, std::initializer_list<TPartSpec> parts, int executionType) {
  // Owned by the game object in GameActions.
  return OwnedAction(Game(), TGameXML::GameActions, name, executionType, parts);
}

TKesObjRef TWorldHarness::OwnedAction(const TKesObjRef& owner, TFieldId field, const char* name, int executionType,
                                      std::initializer_list<TPartSpec> parts) {
  TKesObjRef action = database.CreateObject(eActions, owner, field);
  action.SetName(TUtf8String(name));
  action.SetInt(TGameXML::ActionExecutionType, executionType, TWriteMode::kSilent);
  // Parts are added in the order the list gives them.
  for (const TPartSpec& spec : parts) AddPart(action, spec);
  return action;
}

void TWorldHarness::AddPart(const TKesObjRef& action, const TPartSpec& spec) {
  TKesObjRef part = database.CreateObject(eActionParts, action, TGameXML::ActionActionParts);
  // Named from the command, e.g. command 12 gives "part 12".
  part.SetName(TUtf8String(("part " + std::to_string(spec.command)).c_str()));
  part.SetInt(TGameXML::ActionPartCommand, spec.command, TWriteMode::kSilent);
  part.SetInt(TGameXML::ActionPartInt, spec.intValue, TWriteMode::kSilent);
  part.SetInt(TGameXML::ActionPartAltInt, spec.altInt, TWriteMode::kSilent);
  part.SetInt(TGameXML::ActionPartAltInt2, spec.altInt2, TWriteMode::kSilent);
  // A link is added only when the spec's reference holds an object. Text and path are set only
  // when given.
  if (spec.link.GetObject()) part.AddLink(TGameXML::ActionPartLink, spec.link, TLinkNotify::kQuiet);
  if (spec.altLink.GetObject()) part.AddLink(TGameXML::ActionPartAltLink, spec.altLink, TLinkNotify::kQuiet);
  if (!spec.text.empty())
    part.SetRawString(TGameXML::ActionPartString, TUtf8String(spec.text.c_str()), TWriteMode::kSilent);
  if (!spec.path.empty()) part.SetPath(TGameXML::ActionPartPath, std::filesystem::path(spec.path), TWriteMode::kSilent);
}

TKesObjRef TWorldHarness::Animation(const TKesObjRef& owner, TFieldId field, const char* name, int frames, int pause,
                                    int loops) {
  TKesObjRef animation = database.CreateObject(eAnimations, owner, field);
  animation.SetName(TUtf8String(name));
  TSpriteVector sprites;
  // Frames are numbered from 1, e.g. "walk" with 2 frames gives walk_1.png and walk_2.png. A count
  // of 0 or less gives an empty list.
  for (int i = 1; i <= frames; ++i) {
    TSprite sprite;
    sprite.SetPath(TUtf8String((std::string(name) + "_" + std::to_string(i) + ".png").c_str()));
    sprites.push_back(sprite);
  }
  animation.SetSpriteList(TGameXML::AnimationSprites, sprites, TWriteMode::kSilent);
  animation.SetInt(TGameXML::AnimationPause, pause, TWriteMode::kSilent);
  animation.SetInt(TGameXML::AnimationNumberOfLoops, loops, TWriteMode::kSilent);
  return animation;
}

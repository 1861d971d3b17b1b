/*
 * Runs one scene. Enter applies the scene's settings (background, light map, scrolling, and
 * pausing or resuming the game when a menu opens or closes), builds the managed objects and the
 * character list, then starts the scene's beginning actions. SortDrawOrder merges the objects that
 * stay in place with the sorted characters and moving objects into the draw list. Paint and
 * GetObjectAtPoint both work from that list, so it must be rebuilt after objects or characters
 * change. Menu scenes also hold a scrollable window of savegame slots laid over their savegame
 * areas. THScene watches the scene's data object and applies field changes while the scene runs.
 */
#include "ruvarero/world/Scene.h"

#include <algorithm>
#include <cstdlib>

#include "baselib/FileNames.h"
#include "datastruct/Kestrune.h"
#include "kstables/ActionCommands.h"
#include "kstables/GameIds.h"
#include "kstables/GameValues.h"
#include "kstables/SchemaRows.h"
#include "mmedialib/SoundInterface.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/world/Character.h"
#include "ruvarero/world/SceneObject.h"
#include "ruvarero/world/WorldServices.h"

namespace {

// An empty reference when there is no game control or no database.
TKesObjRef GameObject() {
  TWorldGameControl* control = GetWorldGameControl();
  TKestrune* database = control ? control->GetKestrune() : nullptr;
  return database ? database->GetGameObject() : TKesObjRef();
}

TWorldSceneControl* SceneControl() {
  TWorldGameControl* control = GetWorldGameControl();
  return control ? control->GetSceneControl() : nullptr;
}

// Links come in GetSortedLinks order; null entries are skipped, so out may be shorter than the
// link list.
void SortedLinks(const TKesObjRef& owner, TFieldId field, std::vector<TKesObjRef>& out) {
  out.clear();
  TObjectList links;
  owner.GetSortedLinks(field, links.objects);
  for (TKestruneObject* linked : links.objects)
    if (linked) out.emplace_back(linked);
}

// Half-open bounds: a point on the right or bottom edge is outside.
bool Contains(const TRect& rect, const TPoint& point) {
  return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

}  // namespace

TGScene::TGScene() = default;

// ClearSceneObjects empties the raw-pointer lists before the owning lists, so no stale pointer
// outlives its object.
TGScene::~TGScene() { ClearSceneObjects(); }

bool TGScene::IsMenu() const { return GetBool(TGameXML::SceneIsMenu); }

// ---- enter and leave ----

void TGScene::Enter() {
  // Order matters: settings load the background that the light map and scroll area measure,
  // objects must exist before texts attach to them, and the beginning actions run last so they see
  // the whole scene.
  ApplySceneSettings();
  BuildSceneObjects();
  if (TWorldTexts* texts = GetWorldTexts()) texts->AttachObjectTexts();
  // The particle clock starts at entry, so the first paint advances only the steps due since then.
  m_hasParticles = !GetLink(TGameXML::SceneParticleSystem).IsInvalid();
  if (m_hasParticles) {
    m_particles.Load(GetLink(TGameXML::SceneParticleSystem));
    if (TWorldSceneView* view = GetWorldSceneView()) m_particles.SetViewSize(view->GetScreenWidth(), view->GetScreenHeight());
    m_lastParticleStep = static_cast<uint32_t>(TTimer::Now());
  }
  m_snoopState = kSnoopHidden;
  TGAnimation::UpdateRunningAnimations();
  RunSceneActions(TExecutionType::AtBeginningOfScene);
}

void TGScene::Leave() {
  m_background.Release();
  m_lightMap.Clear();
  // End-of-scene actions run only while the scene has valid data.
  if (!IsInvalid()) RunSceneActions(TExecutionType::AtEndOfScene);
  m_particles.Clear();
}

void TGScene::RunSceneActions(int executionType) {
  std::vector<TKesObjRef> actions;
  SortedLinks(*this, TGameXML::SceneActions, actions);
  for (const TKesObjRef& action : actions) {
    // Only actions of the given execution type run, in sorted link order; one that
    // AddRunningAction does not return is skipped.
    if (action.GetInt(TGameXML::ActionExecutionType) != executionType) continue;
    if (THAction* running = TGAction::AddRunningAction(action)) running->Execute(false, nullptr);
  }
}

void TGScene::ApplySceneSettings() {
  TWorldGameControl* control = GetWorldGameControl();
  TWorldTexts* texts = GetWorldTexts();
  TWorldCharacters* allCharacters = GetWorldCharacters();
  TWorldSceneView* view = GetWorldSceneView();
  TWorldSceneControl* sceneControl = SceneControl();
  // Coming from a menu, the playable scroll is not remembered again, so the value from before the
  // menu survives.
  const bool fromMenu = sceneControl && sceneControl->IsLeftSceneMenu();
  if (!fromMenu && sceneControl) sceneControl->RememberPlayableScroll();

  m_background = GetSprite(TGameXML::SceneSprite);
  // Loaded at once because LoadLightMap and SetScrollArea need its size.
  m_background.EnsureLoaded(false);
  LoadLightMap();

  // Brightness is a percentage: 75 becomes 0.75.
  m_brightness = static_cast<float>(GetInt(TGameXML::SceneBrightness)) / 100.0f;
  if (view) SetViewSize(view->GetScreenWidth(), view->GetScreenHeight());
  SetScrollArea(GetRect(TGameXML::SceneScrollableArea), m_background.GetWidth(), m_background.GetHeight());
  SetEdgeScrolling(GetBool(TGameXML::SceneScrollOnEdges));

  TKesObjRef game = GameObject();
  // Four cases: a playable scene after a menu resumes the paused game; every playable scene
  // becomes the last playable one; a menu after a playable scene pauses it; a menu after a menu
  // changes nothing here.
  if (!IsMenu()) {
    if (fromMenu) {
      TGAction::ContinueStoppedActions();
      TGAnimation::ContinueStoppedAnimations();
      if (texts) texts->ResumeTexts();
      if (allCharacters) {
        std::vector<TGCharacter*> characters;
        allCharacters->GetCharacters(characters);
        for (TGCharacter* character : characters) character->ResumeTimers();
      }
      if (TWorldDrawing* drawing = GetWorldServices().drawing) drawing->ReleaseScreenPicture();
      // A dialog hidden when the menu opened is restarted, and its link is cleared so it starts
      // only once.
      const TKesObjRef dialog = game.GetLink(TGameXML::GameHiddenDialog);
      if (!dialog.IsInvalid()) {
        if (texts) texts->StartDialog(dialog);
        game.ClearLink(TGameXML::GameHiddenDialog, TLinkNotify::kQuiet);
      }
    }
    if (sceneControl) sceneControl->SetLastPlayableScene(*this);
  } else if (!fromMenu) {
    TGAction::GetMenuStopwatch().Start();
    TGAction::StopRunningActions();
    TGAnimation::StopRunningAnimations();
    if (texts) texts->PauseTexts();
    const TKesObjRef dialog = texts ? texts->GetRunningDialog() : TKesObjRef();
    // The running dialog is kept in GameHiddenDialog for the return; when there is none, the link
    // is cleared so an old dialog does not restart.
    if (dialog.IsInvalid())
      game.ClearLink(TGameXML::GameHiddenDialog, TLinkNotify::kQuiet);
    else
      game.AddLink(TGameXML::GameHiddenDialog, dialog, TLinkNotify::kQuiet);
    if (!dialog.IsInvalid() && texts) texts->EndDialog();
    // Characters without a keep count get 3, so UpdateCharacterList keeps their pictures on menu
    // scenes until three rebuilds off their scene have counted it down.
    if (game.GetBool(TGameXML::GameKeepCharacterSpritesDuringMenus))
      for (TGCharacter* character : m_characters)
        if (character->GetKeepCount() < 1) character->SetKeepCount(3);
    // The menu opens at the scroll position the playable scene had.
    if (sceneControl) sceneControl->SetStoredPoint(sceneControl->GetPlayableScroll());
  }

  const TPoint stored = sceneControl ? sceneControl->GetStoredPoint() : TPoint{-1, -1};
  // (-1, -1) means no stored point, and the view centres on the character; a stored point is used
  // once and then reset.
  if (stored.x == -1 && stored.y == -1) {
    if (view) view->CenterScrollOnCharacter();
  } else {
    SetScrollPosition(stored);
    sceneControl->SetStoredPoint(TPoint{-1, -1});
  }

  if (texts) texts->RestartTalkAnimations(*this);
  if (TWorldInterfaces* interfaces = GetWorldInterfaces()) interfaces->LayoutInterfaces();
  if (control) {
    if (TWorldCursorControl* cursor = control->GetCursorControl()) {
      // A menu shows its own cursor; a playable scene shows the active command's cursor only when
      // a command is set.
      if (IsMenu())
        cursor->SelectCursor(GetLink(TGameXML::SceneCursor), false);
      else if (!game.GetLink(TGameXML::GameActiveCommand).IsInvalid())
        cursor->SelectCursor(game.GetLink(TGameXML::GameActiveCommand), false);
    }
  }
}

void TGScene::BuildSceneObjects() {
  std::vector<TKesObjRef> links;
  SortedLinks(*this, TGameXML::SceneObjects, links);
  ClearSceneObjects();
  m_objects.reserve(links.size());
  // Built from the last link to the first; static objects keep this order in the draw list, so the
  // last link is drawn first and the first link is hit first.
  for (auto it = links.rbegin(); it != links.rend(); ++it) m_objects.push_back(std::make_unique<THObject>(*it));
  // Animations are attached only once every object exists.
  for (const auto& object : m_objects) TGAnimation::AttachOwnerAnimations(object.get());
  m_selectedSavegame = -1;
  m_firstVisibleSavegame = 0;
  if (IsMenu()) {
    TRectVector areas;
    GetRectList(TGameXML::SceneSavegameAreas, areas);
    m_savegameAreas.assign(areas.begin(), areas.end());
    if (!m_savegameAreas.empty()) {
      // Every slot takes the size of the first area.
      m_slotWidth = m_savegameAreas.front().width;
      m_slotHeight = m_savegameAreas.front().height;
      BuildSavegames();
    }
  }
  UpdateCharacterList();
  SortDrawOrder();
  // Interaction objects are cleared because they may point at objects that were just destroyed.
  if (TWorldGameControl* control = GetWorldGameControl()) control->ClearInteractionObjects();
}

void TGScene::ClearSceneObjects() {
  // The raw-pointer lists go first, before m_objects and m_savegames destroy what those pointers
  // refer to.
  m_drawList.clear();
  m_dynamic.clear();
  m_objects.clear();
  m_characters.clear();
  m_savegameAreas.clear();
  m_savegames.clear();
}

TManagedObject* TGScene::FindObject(const TKesObjRef& object) const {
  // Returns the first object whose data compares equal to object, or null.
  for (const auto& entry : m_objects)
    if (*entry == object) return entry.get();
  return nullptr;
}

// ---- light ----

void TGScene::LoadLightMap() {
  m_lightMap.Clear();
  const std::filesystem::path path = GetPath(TGameXML::SceneLightMap);
  // Without a light map path the map stays empty, and GetLightColor falls back to plain
  // brightness.
  if (path.empty()) return;
  TWorldDrawing* drawing = GetWorldServices().drawing;
  m_lightMap.SetMemoryBlock(drawing ? drawing->GetLightMapBlock() : nullptr);
  if (!m_lightMap.ReadPictureFile() || m_lightMap.GetWidth() <= 0 || m_lightMap.GetHeight() <= 0 ||
      m_background.GetWidth() <= 0 || m_background.GetHeight() <= 0) {
    m_lightMap.Clear();
    return;
  }
  // Scales background coordinates to map coordinates: a 320-wide map on a 1280-wide background
  // gives 0.25, so x 640 reads map column 160.
  m_lightMapScaleX = static_cast<float>(m_lightMap.GetWidth()) / static_cast<float>(m_background.GetWidth());
  m_lightMapScaleY = static_cast<float>(m_lightMap.GetHeight()) / static_cast<float>(m_background.GetHeight());
}

uint32_t TGScene::GetLightColor(const TPoint& point) const {
  if (!m_lightMap.GetPixels() || m_lightMap.GetWidth() <= 0 || m_lightMap.GetHeight() <= 0) {
    // Grey from brightness alone: 0.5 gives 127 and so 0xFF7F7F7F, and 1.0 gives 0xFFFFFFFF.
    const uint32_t v = static_cast<uint32_t>(static_cast<int64_t>(m_brightness * 255.0f)) & 0xFFu;
    return 0xFF000000u | v * 0x010101u;
  }
  // Clamped, so points outside the background read the nearest edge pixel.
  const int x = std::clamp(static_cast<int>(static_cast<float>(point.x) * m_lightMapScaleX), 0, m_lightMap.GetWidth() - 1);
  const int y =
      std::clamp(static_cast<int>(static_cast<float>(point.y) * m_lightMapScaleY), 0, m_lightMap.GetHeight() - 1);
  return m_lightMap.GetPixel(TPoint{x, y}, m_brightness);
}

// ---- painting ----

void TGScene::PaintForTransition() {
  TWorldDrawing* drawing = GetWorldServices().drawing;
  // If the frame cannot begin, nothing is painted.
  if (!drawing || !drawing->BeginFrame()) return;
  Paint();
  // The slides move the interfaces with the scenes: they are not part of this frame.
  const int effect = GameObject().GetInt(TGameXML::GameFadeEffect);
  if (effect != kShiftLeft && effect != kShiftRight)
    if (TWorldInterfaces* interfaces = GetWorldInterfaces()) interfaces->PaintWorldInterfaces();
  // Texts come last, on top of everything.
  if (TWorldTexts* texts = GetWorldTexts()) texts->PaintWorldTexts();
}

void TGScene::Paint() {
  if (!IsVisible()) return;
  MakeCurrent();
  m_background.Draw(1.0f, GetBrightnessTint(m_brightness));
  const int areas = static_cast<int>(m_savegameAreas.size());
  const int savegames = static_cast<int>(m_savegames.size());
  // Area k shows savegame m_firstVisibleSavegame + k: with 4 areas, 6 savegames and window start
  // 4, areas 0 and 1 show savegames 4 and 5 and the rest stay empty. Snapshots go under the
  // objects and names over them.
  for (int k = 0; k < areas && m_firstVisibleSavegame + k < savegames; ++k) {
    TSavegameSlot* slot = m_savegames[m_firstVisibleSavegame + k].get();
    slot->SetArea(m_savegameAreas[k]);
    slot->Update();
  }
  for (TManagedObject* entry : m_drawList) entry->Update();
  for (int k = 0; k < areas && m_firstVisibleSavegame + k < savegames; ++k) {
    TSavegameSlot* slot = m_savegames[m_firstVisibleSavegame + k].get();
    // SetArea is called again so the name is placed for this area.
    slot->SetArea(m_savegameAreas[k]);
    slot->DrawName();
  }
  if (m_hasParticles) {
    m_particles.RunDueSteps(m_lastParticleStep, static_cast<uint32_t>(TTimer::Now()));
    if (TWorldDrawing* drawing = GetWorldServices().drawing) drawing->DrawParticleSystem(m_particles);
  }
  // Snoop animations are updated after everything else is drawn.
  for (TManagedObject* entry : m_drawList) entry->UpdateSnoopAnimation();
}

void TGScene::SortDrawOrder() {
  m_dynamic.clear();
  // The dynamic entries are all characters plus every object whose current animation moves.
  for (TGCharacter* character : m_characters) m_dynamic.push_back(character);
  for (const auto& object : m_objects)
    if (object->IsCurrentAnimationMoving()) m_dynamic.push_back(object.get());
  // A stable insertion sort: the dynamic entries are few and nearly sorted from the last frame,
  // and unlike std::stable_sort it needs no buffer, so a frame allocates nothing.
  for (size_t i = 1; i < m_dynamic.size(); ++i) {
    TManagedObject* entry = m_dynamic[i];
    const int y = entry->GetDrawOrderY();
    size_t j = i;
    // Strict greater-than, so entries with equal Y keep their previous order.
    for (; j > 0 && m_dynamic[j - 1]->GetDrawOrderY() > y; --j) m_dynamic[j] = m_dynamic[j - 1];
    m_dynamic[j] = entry;
  }
  m_drawList.clear();
  size_t next = 0;
  for (const auto& object : m_objects) {
    // Moving objects are already among the dynamic entries.
    if (object->IsCurrentAnimationMoving()) continue;
    const int y = object->GetDrawOrderY();
    while (next < m_dynamic.size() && !(y < m_dynamic[next]->GetDrawOrderY())) m_drawList.push_back(m_dynamic[next++]);
    m_drawList.push_back(object.get());
  }
  while (next < m_dynamic.size()) m_drawList.push_back(m_dynamic[next++]);
}

TManagedObject* TGScene::GetObjectAtPoint(const TPoint& screen, int hitFilter) {
  if (!IsVisible()) return nullptr;
  const TPoint point = ToContentPosition(screen);
  // Searched from the end of the draw list, so the entry drawn on top is hit first; the screen
  // point is first moved into scrolled content coordinates.
  for (auto it = m_drawList.rbegin(); it != m_drawList.rend(); ++it)
    if ((*it)->HitTest(point, hitFilter)) return *it;
  return nullptr;
}

// ---- characters ----

void TGScene::UpdateCharacterList() {
  std::vector<TGCharacter*> old;
  // The previous list is kept to tell which characters are newcomers.
  old.swap(m_characters);
  std::vector<TGCharacter*> all;
  if (TWorldCharacters* characters = GetWorldCharacters()) characters->GetCharacters(all);
  const bool keepDuringMenus = GameObject().GetBool(TGameXML::GameKeepCharacterSpritesDuringMenus);
  for (TGCharacter* character : all) {
    const bool wasHere = std::find(old.begin(), old.end(), character) != old.end();
    if (character->GetLink(TGameXML::CharacterScene) == *this) {
      character->StartWalkingSound();
      character->StartRandomAnimationTimer();
      character->RebuildScaling();
      // Only newcomers without a keep count reload outfits and restart their state animation; the
      // count is reset to 0 once the character is here.
      if (!wasHere && character->GetKeepCount() <= 0) {
        character->PreloadOutfitAnimations();
        character->RestartStateAnimation();
      }
      character->SetKeepCount(0);
      m_characters.push_back(character);
    } else {
      character->StopWalkingSound();
      bool free = false;
      // Off this scene with a keep count, the count drops by one and the pictures are freed at 0,
      // or at once on a playable scene when sprites are kept during menus.
      if (character->GetKeepCount() > 0) {
        character->DecrementKeepCount();
        free = character->GetKeepCount() <= 0 || (!IsMenu() && keepDuringMenus);
      } else {
        // Without a keep count, only a character that has just left this scene is freed, so others
        // are not freed again.
        free = wasHere;
      }
      if (free) {
        character->FreePictures();
        character->UnloadOutfitAnimations();
      }
    }
  }
  for (TGCharacter* character : m_characters) character->StartStandingAnimation();
}

void TGScene::PlaceCharacter(TGCharacter* character, const TPoint& position, int direction, const TKesObjRef& scene) {
  if (!character) return;
  TPoint at = position;
  // (-1, -1) and (0, 0) both mean no position: the first object of the target scene is used when
  // both of its coordinates are positive, otherwise the given point stays.
  if ((position.x == -1 && position.y == -1) || (position.x == 0 && position.y == 0)) {
    std::vector<TKesObjRef> objects;
    SortedLinks(scene, TGameXML::SceneObjects, objects);
    if (!objects.empty()) {
      const TPoint& first = objects.front().GetPoint(TGameXML::ObjectPosition);
      if (first.x > 0 && first.y > 0) at = first;
    }
  }
  character->PlaceOnScene(scene, at, direction);
}

void TGScene::SetCharacterToObject(TGCharacter* character, const TKesObjRef& object, int direction) {
  if (!character || object.IsInvalid()) return;
  // The object's parent is its scene.
  const TKesObjRef objectScene = object.GetParent();
  const TKesObjRef previous = character->GetLink(TGameXML::CharacterScene);
  // The character stands at the object's position moved by its offset, on its own scene as well
  // as when it comes from another one.
  const TPoint& position = object.GetPoint(TGameXML::ObjectPosition);
  const TPoint& offset = object.GetPoint(TGameXML::ObjectOffset);
  // Position (300, 400) with offset (-20, 10) gives (280, 410).
  const TPoint standPoint{position.x + offset.x, position.y + offset.y};
  // On the same scene only position and direction are written; there is no placing, list rebuild
  // or item clearing.
  if (previous == objectScene) {
    character->SetPoint(TGameXML::CharacterPosition, standPoint, TWriteMode::kNotifyOnChange);
    if (direction != -1) character->SetInt(TGameXML::CharacterDirection, direction, TWriteMode::kNotifyOnChange);
    return;
  }
  PlaceCharacter(character, standPoint, direction, objectScene);
  // The list is rebuilt only when the character joins or leaves this scene.
  if (objectScene == *this || previous == *this) UpdateCharacterList();
  GameObject().ClearLink(TGameXML::GameUsedItem, TLinkNotify::kNotify);
}

void TGScene::MoveCharacterToScene(TGCharacter* character, const TKesObjRef& scene, const TPoint& position) {
  if (!character) return;
  const TKesObjRef previous = character->GetLink(TGameXML::CharacterScene);
  // An invalid or unchanged scene moves the character only.
  if (scene.IsInvalid() || scene == previous) {
    character->SetPoint(TGameXML::CharacterPosition, position, TWriteMode::kNotifyOnChange);
    return;
  }
  PlaceCharacter(character, position, -1, scene);
  if (scene == *this || previous == *this) UpdateCharacterList();
  GameObject().ClearLink(TGameXML::GameUsedItem, TLinkNotify::kNotify);
}

// ---- object hints ----

void TGScene::StartSnoopFade(bool show, int duration) {
  // Read before the timer restarts, to measure how far a fade in the other direction had got.
  const int elapsed = m_snoopTimer.GetElapsed();
  if (show) {
    // Showing starts only from hidden or fading out, so a repeated call is ignored.
    if (m_snoopState != kSnoopHidden && m_snoopState != kSnoopFadingOut) return;
    m_snoopStart = 0.0f;
    m_snoopTarget = 1.0f;
    // Turning round mid-fade: 500 of 1000 ms into a fade-out gives part 0.5, start alpha 0.5 and
    // half the new duration.
    if (m_snoopState == kSnoopFadingOut && elapsed < m_snoopDuration) {
      const float part = static_cast<float>(elapsed) / static_cast<float>(m_snoopDuration);
      m_snoopStart = 1.0f - part;
      duration = static_cast<int>(static_cast<float>(duration) * part);
    }
    m_snoopState = kSnoopFadingIn;
    m_snoopDuration = duration;
    m_snoopTimer.Start();
    // Snoop turns on for every drawn entry when fading in starts; UpdateSnoopFade turns it off
    // once fading out is done.
    for (TManagedObject* entry : m_drawList) entry->SetSnoop(true);
  } else {
    if (m_snoopState != kSnoopFadingIn && m_snoopState != kSnoopShown) return;
    m_snoopStart = 1.0f;
    m_snoopTarget = 0.0f;
    // 300 of 1000 ms into a fade-in gives start alpha 0.3.
    if (m_snoopState == kSnoopFadingIn && elapsed < m_snoopDuration) {
      const float part = static_cast<float>(elapsed) / static_cast<float>(m_snoopDuration);
      m_snoopStart = part;
      duration = static_cast<int>(static_cast<float>(duration) * part);
    }
    m_snoopState = kSnoopFadingOut;
    m_snoopDuration = duration;
    m_snoopTimer.Start();
  }
  m_snoopAlpha = m_snoopStart;
  // With duration 0 this first update sets alpha to the target at once, and the next call settles
  // the state.
  UpdateSnoopFade();
}

void TGScene::UpdateSnoopFade() {
  // Once the target is reached the state settles, and the end of a fade-out turns snoop off.
  if (m_snoopAlpha == m_snoopTarget) {
    if (m_snoopState == kSnoopFadingOut) {
      for (TManagedObject* entry : m_drawList) entry->SetSnoop(false);
      m_snoopState = kSnoopHidden;
    } else if (m_snoopState == kSnoopFadingIn) {
      m_snoopState = kSnoopShown;
    }
    return;
  }
  const int elapsed = m_snoopTimer.GetElapsed();
  // Linear: start 0, target 1, duration 400 and 100 ms elapsed give 0.25.
  if (m_snoopDuration != 0 && elapsed < m_snoopDuration)
    m_snoopAlpha = m_snoopStart + (m_snoopTarget - m_snoopStart) * static_cast<float>(elapsed) /
                                      static_cast<float>(m_snoopDuration);
  else
    m_snoopAlpha = m_snoopTarget;
}

// ---- savegame slots ----

void TGScene::BuildSavegames() {
  TWorldSavegames* savegames = GetWorldSavegames();
  std::vector<int> numbers;
  // No slots are built without the savegame service or without savegame files.
  if (!savegames || !savegames->ListSavegameNumbers(numbers)) return;
  m_firstVisibleSavegame = 0;
  // The window start moves in steps until the last savegames fit the areas: 7 savegames, 3 areas
  // and step 2 give starts 2 and then 4, showing savegames 4 to 6; step 0 keeps it at 0.
  const int step = std::abs(GetInt(TGameXML::SceneSavegameScrollStep));
  const int areas = static_cast<int>(m_savegameAreas.size());
  int remaining = static_cast<int>(numbers.size());
  if (step != 0 && remaining > areas)
    while (remaining > areas) {
      m_firstVisibleSavegame += step;
      remaining -= step;
    }
  // A slot that cannot be created is skipped, so list indices can differ from positions in
  // numbers.
  for (int number : numbers)
    if (TSavegameSlot* slot = savegames->CreateSavegameSlot(number, m_slotWidth, m_slotHeight))
      m_savegames.emplace_back(slot);
  UpdateSavegameActivity();
}

void TGScene::UpdateSavegameActivity() {
  // The visible slots are those shown by an area, so the window is as wide as the areas.
  const int last = m_firstVisibleSavegame + static_cast<int>(m_savegameAreas.size()) - 1;
  // Only slots inside the window are active; activating a savegame slot reads its file.
  for (int i = 0; i < static_cast<int>(m_savegames.size()); ++i)
    m_savegames[i]->SetActive(i >= m_firstVisibleSavegame && i <= last);
}

void TGScene::ScrollSavegames(bool up) {
  // Unlike in BuildSavegames, the step is used with its sign.
  const int step = GetInt(TGameXML::SceneSavegameScrollStep);
  const int previous = m_firstVisibleSavegame;
  int first = up ? previous - step : previous + step;
  if (first < 0) first = 0;
  // A start below 0 becomes 0, and one past the slot count keeps the previous start: 6 slots,
  // start 4 and step 4 down give 8, so it stays 4.
  if (first > static_cast<int>(m_savegames.size())) first = previous;
  m_firstVisibleSavegame = first;
  UpdateSavegameActivity();
}

int TGScene::FindArea(const TPoint& point) const {
  for (size_t k = 0; k < m_savegameAreas.size(); ++k)
    if (Contains(m_savegameAreas[k], point)) return static_cast<int>(k);
  return -1;
}

TSavegameSlot* TGScene::GetSavegameAtPoint(const TPoint& point) {
  const int area = FindArea(point);
  if (area < 0) return nullptr;
  const int index = m_firstVisibleSavegame + area;
  // An area beyond the last savegame gives null.
  return index >= 0 && index < static_cast<int>(m_savegames.size()) ? m_savegames[index].get() : nullptr;
}

void TGScene::SelectSavegameAtPoint(const TPoint& point) {
  const int area = FindArea(point);
  // The selection can point past the list when the area has no savegame yet;
  // GetSelectedSavegame(true) then creates a slot.
  if (area >= 0) m_selectedSavegame = m_firstVisibleSavegame + area;
}

TSavegameSlot* TGScene::GetSelectedSavegame(bool create) {
  if (m_selectedSavegame < 0) return nullptr;
  if (m_selectedSavegame < static_cast<int>(m_savegames.size())) return m_savegames[m_selectedSavegame].get();
  if (!create) return nullptr;
  TWorldSavegames* savegames = GetWorldSavegames();
  // A new slot takes the number after the last slot's, or 0 when there is none, and is appended.
  const int number = m_savegames.empty() ? 0 : m_savegames.back()->GetNumber() + 1;
  TSavegameSlot* slot = savegames ? savegames->CreateSavegameSlot(number, m_slotWidth, m_slotHeight) : nullptr;
  if (slot) m_savegames.emplace_back(slot);
  return slot;
}

void TGScene::DeleteSelectedSavegame() {
  // Only the slot object leaves the list; the selection index is not changed.
  if (m_selectedSavegame >= 0 && m_selectedSavegame < static_cast<int>(m_savegames.size()))
    m_savegames.erase(m_savegames.begin() + m_selectedSavegame);
}

// ---- THScene ----

THScene::~THScene() {
  // Unregisters from the scene it observes so no event reaches a destroyed handler.
  if (!m_observed.IsInvalid()) m_observed.UnregisterEventHandler(this);
}

void THScene::ObserveScene(const TKesObjRef& scene) {
  if (scene.IsInvalid()) return;
  // The observed object is kept apart from the data reference, so that the handler leaves the
  // old scene even when the data reference was moved to the new one first.
  if (!m_observed.IsInvalid()) m_observed.UnregisterEventHandler(this);
  m_observed = scene;
  // Only field changes are observed.
  m_observed.RegisterEventHandler(this, kEventFieldChanged);
}

void THScene::StopObserving() {
  if (!m_observed.IsInvalid()) m_observed.UnregisterEventHandler(this);
  m_observed = TKesObjRef();
}

void THScene::OnEvent(int kind, TFieldId field, TKestruneObject* object) {
  TWorldMedia* media = GetWorldMedia();
  TSoundInterface* sound = media ? media->GetSoundInterface() : nullptr;
  TWorldCharacters* characters = GetWorldCharacters();
  switch (field) {
    case TGameXML::SceneScrollableArea:
      // The scroll area is reset against the current content size.
      SetScrollArea(GetRect(TGameXML::SceneScrollableArea), GetContentWidth(), GetContentHeight());
      break;
    case TGameXML::SceneBrightness: {
      const int value = GetInt(TGameXML::SceneBrightness);
      // Values outside 0 to 100 are clamped and written back with kSilent: 130 becomes 100 and so
      // 1.0.
      const int clamped = std::clamp(value, 0, 100);
      if (clamped != value) SetInt(TGameXML::SceneBrightness, clamped, TWriteMode::kSilent);
      m_brightness = static_cast<float>(clamped) / 100.0f;
      break;
    }
    case TGameXML::SceneCurrentWaySystem: {
      // Only characters on the way system's own scene rebuild their ways.
      const TKesObjRef waySystem = GetLink(TGameXML::SceneCurrentWaySystem);
      std::vector<TGCharacter*> all;
      if (characters) characters->GetCharacters(all);
      for (TGCharacter* character : all)
        if (character->GetLink(TGameXML::CharacterScene) == waySystem.GetParent())
          character->RebuildWaySystem(waySystem, true);
      break;
    }
    case TGameXML::SceneLightMap: LoadLightMap(); break;
    case TGameXML::SceneBackgroundMusic:
      if (sound) {
        // Any running fade is finished, then the new music starts and fades in over 3000 ms.
        sound->FinishFade();
        sound->Play(WideFromPath(GetPath(TGameXML::SceneBackgroundMusic)), GetInt(TGameXML::SceneMusicVolume),
                    GetInt(TGameXML::SceneMusicBalance), true, false, true, 0, 0);
        sound->StartFade(kSoundFadeToNew, 3000, false);
      }
      break;
    case TGameXML::SceneScrollOnEdges: SetEdgeScrolling(GetBool(TGameXML::SceneScrollOnEdges)); break;
    case TGameXML::SceneMusicVolume:
    case TGameXML::SceneMusicBalance:
      // Volume and balance are applied to the background music file as it plays.
      if (sound)
        sound->SetSoundPropertiesByFile(WideFromPath(GetPath(TGameXML::SceneBackgroundMusic)),
                                        GetInt(TGameXML::SceneMusicVolume), GetInt(TGameXML::SceneMusicBalance), 0,
                                        false, -1);
      break;
    default: break;
  }
}

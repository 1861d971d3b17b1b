// The scene view of the game control: where the shown interfaces stand around it (which fixes the
// view's place and size), how it follows the scroll character, scrolls to a point the game asks
// for or centres on the current character, and how the game object's scroll fields mirror it.
#include <algorithm>

#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "ruvarero/control/GameControl.h"
#include "ruvarero/world/Scene.h"

namespace {

// Halving that rounds toward minus infinity.
int Half(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

// The character's model rectangle; its position with no size when the rectangle is empty.
TRect CharacterRect(TGCharacter& character) {
  TRect r = character.GetModelRect();
  // When either side of the model rectangle is zero or negative, the box collapses to the position
  // with zero size, so NearRight and NearBottom then test p.x - 1 and p.y - 1 as the far edges.
  if (r.width <= 0 || r.height <= 0) {
    const TPoint p = character.GetPosition();
    r = TRect{p.x, p.y, 0, 0};
  }
  return r;
}

// What a scroll pass reads of the view and the scroll character.
struct TScrollGeometry {
  // The scroll position is kept as doubles (sx, sy). cw and ch are the content size, vw and vh the
  // view size, r is the character box, and hd and vd are the game's horizontal and vertical scroll
  // distances, which widen the box before the edge tests.
  double sx = 0.0, sy = 0.0;
  int cw = 0, ch = 0, vw = 0, vh = 0;
  TRect r;
  int hd = 0, vd = 0;
};

// The geometry is read once per pass, so every test in a pass compares against the scroll position
// from before any SetScrollX or SetScrollY call in that pass.
TScrollGeometry ReadGeometry(const TGScene& view, TGCharacter& character, const TKesObjRef& game) {
  TScrollGeometry g;
  g.sx = view.GetScrollPositionD().x;
  g.sy = view.GetScrollPositionD().y;
  g.cw = view.GetContentWidth();
  g.ch = view.GetContentHeight();
  g.vw = view.GetViewSize().x;
  g.vh = view.GetViewSize().y;
  g.r = CharacterRect(character);
  g.hd = game.GetInt(TGameXML::GameHorizontalScrollDistance);
  g.vd = game.GetInt(TGameXML::GameVerticalScrollDistance);
  return g;
}

// The scroll character came close to the right (2) or left (1) edge of the view.
bool NearRight(const TScrollGeometry& g) { return g.cw > g.vw + g.sx && (g.r.x + g.r.width - 1 + g.hd) - g.sx > g.vw; }
// With sx = 100, r.x = 120 and hd = 30, (120 - 30) - 100 = -10 < 0 gives near left. Once sx is 0,
// the test is always false, because the view cannot go further left.
bool NearLeft(const TScrollGeometry& g) { return g.sx > 0 && (g.r.x - g.hd) - g.sx < 0; }
// ... or to the top (3) or bottom (4) edge.
bool NearTop(const TScrollGeometry& g) { return g.sy > 0 && (g.r.y - g.vd) - g.sy < 0; }
// This mirrors NearRight. It needs content below the view (ch > vh + sy), then checks whether the
// bottom row plus vd falls below the view's height.
bool NearBottom(const TScrollGeometry& g) {
  return g.ch > g.vh + g.sy && (g.r.y + g.r.height - 1 + g.vd) - g.sy > g.vh;
}

// One axis of a scroll to a point: the scroll moves by `step` toward `target` where the content
// reaches beyond the view on that side, and stops on the target rather than pass it. True when it
// moved short of the target.
template <typename TSetScroll>
bool StepScrollToward(double scroll, double step, int target, int content, int viewSize, TSetScroll setScroll) {
  // The forward branch needs content past the view's far side. With scroll 100, step 16 and target
  // 110, int(116) > 110, so the scroll is set to 110 and the result is false, which counts as
  // arrival.
  if (content > viewSize + scroll && target > scroll) {
    if (static_cast<int>(scroll + step) > target) {
      setScroll(static_cast<float>(target));
      return false;
    }
    setScroll(static_cast<float>(scroll + step));
    return true;
  }
  // The backward branch needs the scroll above 0. If neither branch applies, the target equals the
  // scroll or lies beyond the content's edge, and the result is false.
  if (scroll > 0 && scroll > target) {
    if (static_cast<int>(scroll - step) < target) {
      setScroll(static_cast<float>(target));
      return false;
    }
    setScroll(static_cast<float>(scroll - step));
    return true;
  }
  return false;
}

// The integer scroll position of the view is written to GameScrollPosition in kSilent mode, so the
// game object's field follows the view.
void WriteScrollPosition(TKesObjRef& game, const TGScene& view) {
  game.SetPoint(TGameXML::GameScrollPosition, view.GetScrollPosition(), TWriteMode::kSilent);
}

}  // namespace

bool TGameControl::IsCursorInEdgeScrollZone() const { return IsCursorInScrollZone(); }

bool TGameControl::UpdateScrolling() {
  // The timer starts lazily on the first call, so the first elapsed value counts from here.
  if (!m_scrollTimerStarted) {
    m_scrollTimer.Start();
    m_scrollTimerStarted = true;
  }
  // Every return restarts the timer. A pass that does not scroll therefore never builds up time
  // for a large step in a later pass.
  const int elapsed = m_scrollTimer.GetElapsed();
  TGScene* view = m_scenes.GetCurrentScene();
  if (view && view->IsInvalid()) view = nullptr;
  TKesObjRef game = m_kestrune ? m_kestrune->GetGameObject() : TKesObjRef();
  const bool scrollTo = !game.IsInvalid() && game.GetBool(TGameXML::GameScrollTo);
  // characterAway is true when there is no current character or when that character's scene is not
  // the current scene.
  const bool characterAway = !m_currentCharacter ||
                             !(m_currentCharacter->GetLink(TGameXML::CharacterScene) == GetCurrentSceneData());
  // A scroll to a point ignores the edge zone and the character's scene. Following the character
  // stops for either. A menu scene, a missing scroll character or a scene switch stops both.
  if (game.IsInvalid() || !view || (!scrollTo && (IsCursorInEdgeScrollZone() || characterAway)) || view->IsMenu() ||
      !m_scrollCharacter || m_scenes.IsSwitching()) {
    m_scrollTimer.Start();
    return false;
  }
  const TScrollGeometry g = ReadGeometry(*view, *m_scrollCharacter, game);
  const TPoint p = m_scrollCharacter->GetPosition();
  // The step is m_scrollSpeed times elapsed, so speed 2 with 4 elapsed moves 8. An elapsed value
  // above 500 falls back to a step of 1 instead of one large jump.
  const double s = elapsed > 500 ? 1.0 : static_cast<double>(m_scrollSpeed) * elapsed;
  bool moved = false;

  if (scrollTo) {
    const TPoint t = game.GetPoint(TGameXML::GameScrollToPoint);
    // Both axes are stepped on every pass, with no short-circuit, so X and Y approach the target
    // together.
    const bool movedX = StepScrollToward(g.sx, s, t.x, g.cw, g.vw, [&](float x) { view->SetScrollX(x); });
    const bool movedY = StepScrollToward(g.sy, s, t.y, g.ch, g.vh, [&](float y) { view->SetScrollY(y); });
    moved = movedX || movedY;
    if (!moved) {
      // Neither axis moves any more: the scroll has arrived (or reached the content's edge).
      game.SetBool(TGameXML::GameScrollTo, false, TWriteMode::kSilent);
      // On arrival, edge scrolling is set back to the scene's own SceneScrollOnEdges setting.
      view->SetEdgeScrolling(view->GetBool(TGameXML::SceneScrollOnEdges));
    }
  } else if (game.GetBool(TGameXML::GameScrollCenterCharacter)) {
    const int d = m_scrollCharacter->GetInt(TGameXML::CharacterDirection);
    const bool walking = m_scrollCharacter->IsNotIdle();
    // Directions are numbers (d). Left-walking covers 91..269 and right-walking covers below 90 or
    // above 270, so d = 90 or 270 counts as neither.
    const bool walksLeft = walking && d >= 91 && d <= 269;
    const bool walksRight = walking && (d < 90 || d > 270);
    // h and v persist in the game object between passes, so a started follow keeps going until the
    // character is centred. Per the comments, 1 is left, 2 right, 3 top and 4 bottom.
    int h = game.GetInt(TGameXML::GameScrollDirectionHorizontal);
    int v = game.GetInt(TGameXML::GameScrollDirectionVertical);
    if (h == 0) {
      if (NearRight(g) && !walksLeft) h = 2;
      if (h == 0 && NearLeft(g) && !walksRight) h = 1;
    }
    // A running horizontal follow is dropped as soon as the character walks the opposite way.
    if ((h == 2 && walksLeft) || (h == 1 && walksRight)) h = 0;
    if (v == 0) {
      if (NearTop(g) && !(walking && d > 180)) v = 3;
      if (v == 0 && NearBottom(g) && !(walking && d < 180)) v = 4;
    }
    // The vertical cancel uses 181..359 and 1..179, so d = 0 or 180 never cancels, although a
    // start at 180 is still allowed.
    if ((v == 3 && walking && d >= 181 && d <= 359) || (v == 4 && walking && d >= 1 && d <= 179)) v = 0;

    // The view moves until the character stands in its middle or the content's edge is reached.
    if (h == 1) {
      // The view scrolls left until p.x sits in the middle. With vw = 640, p.x = 300 and sx = 200,
      // 300 - 320 - 200 < 0, so sx drops by s. Otherwise h becomes 0.
      if (g.sx > 0 && (p.x - Half(g.vw)) - g.sx < 0) {
        view->SetScrollX(static_cast<float>(g.sx - s));
        moved = true;
      } else {
        h = 0;
      }
    } else if (h == 2) {
      // The test reduces to p.x - sx > vw - Half(vw). Scrolling right continues until the
      // character is no further right than the middle, or the content ends.
      if (g.cw > g.vw + g.sx && (Half(g.vw) + p.x) - g.sx > g.vw) {
        view->SetScrollX(static_cast<float>(g.sx + s));
        moved = true;
      } else {
        h = 0;
      }
    }
    // With r.y = 100 and height 50, Half(249) = 124, the middle row of rows 100..149 rounded down.
    const int centre = Half(2 * g.r.y + g.r.height - 1);
    if (v == 3) {
      if (g.sy > 0 && (centre - Half(g.vh)) - g.sy < 0) {
        view->SetScrollY(static_cast<float>(g.sy - s));
        moved = true;
      } else {
        v = 0;
      }
    } else if (v == 4) {
      if (g.ch > g.vh + g.sy && (centre + Half(g.vh)) - g.sy > g.vh) {
        view->SetScrollY(static_cast<float>(g.sy + s));
        moved = true;
      } else {
        v = 0;
      }
    }
    // The directions are written back. A direction zeroed on arrival ends the follow, and the next
    // start must come from the Near tests again.
    game.SetInt(TGameXML::GameScrollDirectionHorizontal, h, TWriteMode::kSilent);
    game.SetInt(TGameXML::GameScrollDirectionVertical, v, TWriteMode::kSilent);
  }
  // The position is written even when nothing moved.
  WriteScrollPosition(game, *view);
  m_scrollTimer.Start();
  return moved;
}

void TGameControl::UpdateScrollDirections(const TKesObjRef& character) {
  TGScene* view = m_scenes.GetCurrentScene();
  if (!view || view->IsInvalid() || view->IsMenu() || !m_scrollCharacter || !m_kestrune) return;
  TKesObjRef game = m_kestrune->GetGameObject();
  // Only the character linked as GameScrollCharacter can start a follow, and only while
  // GameScrollCenterCharacter is set.
  if (character.IsInvalid() || !(game.GetLink(TGameXML::GameScrollCharacter) == character)) return;
  if (!game.GetBool(TGameXML::GameScrollCenterCharacter)) return;
  if (!(m_scrollCharacter->GetLink(TGameXML::CharacterScene) == GetCurrentSceneData())) return;
  const TScrollGeometry g = ReadGeometry(*view, *m_scrollCharacter, game);
  // The right edge wins over the left, and the top over the bottom. A direction is only set, never
  // cleared here, and walking direction is not checked, unlike in UpdateScrolling.
  if (NearRight(g))
    game.SetInt(TGameXML::GameScrollDirectionHorizontal, 2, TWriteMode::kSilent);
  else if (NearLeft(g))
    game.SetInt(TGameXML::GameScrollDirectionHorizontal, 1, TWriteMode::kSilent);
  if (NearTop(g))
    game.SetInt(TGameXML::GameScrollDirectionVertical, 3, TWriteMode::kSilent);
  else if (NearBottom(g))
    game.SetInt(TGameXML::GameScrollDirectionVertical, 4, TWriteMode::kSilent);
}

void TGameControl::CenterScrollOnCharacter() {
  TGScene* view = m_scenes.GetCurrentScene();
  if (!view || view->IsInvalid() || !m_currentCharacter || !m_kestrune) return;
  if (!(m_currentCharacter->GetLink(TGameXML::CharacterScene) == GetCurrentSceneData())) return;
  const TPoint p = m_currentCharacter->GetPosition();
  const TRect r = m_currentCharacter->GetModelRect();
  const int vw = view->GetViewSize().x;
  const int vh = view->GetViewSize().y;
  // A position of (-1, -1) skips the jump, but the directions are still cleared and the position
  // still written. With p.x = 500 and vw = 640, the scroll x becomes 180.
  if (p.x != -1 || p.y != -1) {
    view->SetScrollX(static_cast<float>(p.x - Half(vw)));
    if (r.width > 0 && r.height > 0)
      view->SetScrollY(static_cast<float>(r.y + Half(r.height) - Half(vh)));
    else
      view->SetScrollY(static_cast<float>(p.y - Half(vh)));
  }
  // Clearing both directions keeps UpdateScrolling from continuing an earlier follow after the
  // jump.
  TKesObjRef game = m_kestrune->GetGameObject();
  game.SetInt(TGameXML::GameScrollDirectionHorizontal, 0, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameScrollDirectionVertical, 0, TWriteMode::kSilent);
  WriteScrollPosition(game, *view);
}

// The view jumps straight to the target instead of stepping. A set GameScrollCenterCharacter then
// overrides it with centring, and clearing GameScrollTo keeps UpdateScrolling from stepping
// afterwards.
void TGameControl::ApplyScrollToPoint() {
  if (!m_kestrune) return;
  TKesObjRef game = m_kestrune->GetGameObject();
  TGScene* view = m_scenes.GetCurrentScene();
  if (view && !view->IsInvalid()) {
    const TPoint t = game.GetPoint(TGameXML::GameScrollToPoint);
    view->SetScrollX(static_cast<float>(t.x));
    view->SetScrollY(static_cast<float>(t.y));
    WriteScrollPosition(game, *view);
  }
  if (game.GetBool(TGameXML::GameScrollCenterCharacter)) CenterScrollOnCharacter();
  game.SetBool(TGameXML::GameScrollTo, false, TWriteMode::kSilent);
}

void TGameControl::LayoutInterfaces(bool justShown, TGInterface* face) {
  // Items are refreshed whenever the current character changed, even if the layout below returns
  // early.
  if (m_currentCharacter != m_itemCharacter) {
    m_itemCharacter = m_currentCharacter;
    if (m_itemCharacter)
      for (TGInterface* own : m_itemCharacter->GetInterfaces()) SetInterfaceItems(own, *m_itemCharacter);
  }
  // A given face that is not among the shown interfaces stops the layout. A null face lays out all
  // of them.
  if (face && std::find(m_shownInterfaces.begin(), m_shownInterfaces.end(), face) == m_shownInterfaces.end()) return;
  if (!m_kestrune) return;
  TKesObjRef game = m_kestrune->GetGameObject();
  // The free area starts as the whole screen and shrinks by each interface in list order, so
  // earlier top bars sit above later ones.
  int left = 0, top = 0, width = m_screenWidth, height = m_screenHeight;
  const int screenWidth = m_screenWidth, screenHeight = m_screenHeight;
  TGScene* view = m_scenes.GetCurrentScene();
  if (view && view->IsInvalid()) view = nullptr;

  // For a menu scene or hidden interfaces, nothing is placed and the view keeps the full screen.
  if (!(view && view->IsMenu()) && !game.GetBool(TGameXML::GameHideInterfaces)) {
    for (TGInterface* shown : m_shownInterfaces) {
      if (shown->IsInvalid() || !shown->IsVisible()) continue;
      const int mode = shown->GetInt(TGameXML::InterfaceDisplacement);
      const int contentWidth = shown->GetContentWidth();
      const int contentHeight = shown->GetContentHeight();
      const int size = shown->GetInt(TGameXML::InterfaceSize);
      // With a bottom bar of content height 80, size 0 and a screen of 480, the bar is placed at y
      // = 400 and the view height becomes 400.
      const int reserved = size > 0 ? size : (mode == 0 || mode == 1 ? contentHeight : contentWidth);
      TPoint at{0, 0};
      switch (mode) {
        case 0:  // top
          at = TPoint{0, top};
          top += reserved;
          height -= reserved;
          break;
        case 1:  // bottom
          at = TPoint{0, top + height - contentHeight};
          height -= reserved;
          break;
        case 2:  // left
          at = TPoint{left, 0};
          left += reserved;
          width -= reserved;
          break;
        case 3:  // right: drawn at its offset, its width kept free at the right of the view
          at = shown->GetPoint(TGameXML::InterfaceOffset);
          width -= reserved;
          break;
        case 4:  // absolute
          at = shown->GetPoint(TGameXML::InterfaceOffset);
          break;
        case 5: {  // relative: opens at the cursor, then stays where it is, inside the screen
          if (justShown && shown == face) {
            const TPoint& mouse = GetMousePosition();
            const TPoint offset = shown->GetPoint(TGameXML::InterfaceOffset);
            at = TPoint{mouse.x - offset.x, mouse.y - offset.y};
          } else {
            at = shown->GetPosition();
          }
          // An interface 200 wide placed at x = 600 on a 640 screen ends up at x = 440. Content
          // wider than the screen leaves x negative.
          at.x = std::min(std::max(at.x, 0), screenWidth - contentWidth);
          at.y = std::min(std::max(at.y, 0), screenHeight - contentHeight);
          break;
        }
        default:
          break;
      }
      shown->SetPoint(TGameXML::InterfacePosition, at, TWriteMode::kNotifyOnChange);
      shown->SetPosition(at);
      shown->SetContentSize(contentWidth, contentHeight);
      // The view size is clipped to the screen past the placement. At x = 500 with content 200 on
      // a 640 screen, the width is 140.
      shown->SetViewSize(std::min(contentWidth, screenWidth - at.x), std::min(contentHeight, screenHeight - at.y));
    }
  }
  // Without a valid view, only the interfaces are placed.
  if (!view) return;
  view->SetPosition(TPoint{left, top});
  view->SetViewSize(width, height);
  // The scroll is set again to its own value after the resize, and GameScrollPosition is read back
  // from the view, truncated toward zero, so whatever the setters do with the new size reaches the
  // game object.
  const TScrollPositionD scroll = view->GetScrollPositionD();
  view->SetScrollX(static_cast<float>(scroll.x));
  view->SetScrollY(static_cast<float>(scroll.y));
  game.SetPoint(TGameXML::GameScrollPosition,
                TPoint{static_cast<int>(view->GetScrollPositionD().x), static_cast<int>(view->GetScrollPositionD().y)},
                TWriteMode::kSilent);
}

void TGameControl::ResetCharacterAnimations() { RestartStandingAnimations(); }

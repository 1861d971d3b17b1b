// The console object: its state, the keys it takes and its painting over the frame.
#include "ruvarero/control/console/Console.h"

#include <algorithm>

#include "baselib/ComposedFileManager.h"
#include "baselib/Format.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/GraphicsInterface.h"
#include "kscommon/FontManager.h"
#include "kstables/GameIds.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/control/GameControl.h"
#include "ruvarero/control/MemoryOverlay.h"

namespace {

// SDL key codes the console acts on.
enum : int {
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyReturn = 13,
  kKeyEscape = 27,
  kKeyDelete = 127,
  kKeyHome = 0x4000004A,
  kKeyPageUp = 0x4000004B,
  kKeyEnd = 0x4000004D,
  kKeyPageDown = 0x4000004E,
  kKeyRight = 0x4000004F,
  kKeyLeft = 0x40000050,
  kKeyDown = 0x40000051,
  kKeyUp = 0x40000052,
  kKeyPad2 = 0x4000005A,
  kKeyPad4 = 0x4000005C,
  kKeyPad6 = 0x4000005E,
  kKeyPad7 = 0x4000005F,
  kKeyPad8 = 0x40000060,
  kKeyPad9 = 0x40000061,
};

// The font manager of the running game control, or null without one. Paint checks it before any
// painting helper relies on it.
TFontManager* Fonts() {
  TGameControl* game = GetGameControl();
  return game ? game->GetFontManager() : nullptr;
}

// The number of texture pages, or 0 without a graphics interface.
int TexturePageCount() {
  TGraphicsInterface* g = GetGraphicsInterface();
  return g ? g->GetTexturePageCount() : 0;
}

// The keys of the texture and animation viewers: they pan the view and step its zoom.
struct TViewerKey {
  int keyCode;
  // Pan added to m_panX and m_panY on each press.
  int panX;
  int panY;
  // Zoom step passed to ApplyZoom; 0 means the key only pans.
  float zoom;
};
// Keypad 8 and 2 pan vertically by 30 and keypad 4 and 6 horizontally; keypad 7 adds 0.1 to the
// zoom and keypad 9 subtracts 0.1.
constexpr TViewerKey kViewerKeys[] = {
    {kKeyPad8, 0, 30, 0.0f}, {kKeyPad2, 0, -30, 0.0f}, {kKeyPad4, 30, 0, 0.0f},
    {kKeyPad6, -30, 0, 0.0f}, {kKeyPad7, 0, 0, 0.1f},  {kKeyPad9, 0, 0, -0.1f},
};

// Width in pixels of the text in the currently selected font; the height is discarded.
int TextWidth(TFontManager& fonts, const std::wstring& text) {
  int w = 0, h = 0;
  fonts.GetTextSize(text, w, h);
  return w;
}

}  // namespace

// The history cursor starts at end(), which RecallHistory and KeyReturn treat as "no entry
// recalled".
TConsole::TConsole() : m_historyCursor(m_history.end()) { ResetLine(); }

TConsole::~TConsole() = default;

// Margins depend on the game window's width: 30 from 1024 pixels up, 20 from 800, and otherwise
// the default stays. The layout is then computed with these margins.
void TConsole::Init() {
  TGameControl* game = GetGameControl();
  TKestrune* db = game ? game->GetKestrune() : nullptr;
  if (db) {
    const int width = db->GetGameObject().GetPoint(TGameXML::GameWindowResolution).x;
    if (width >= 1024) m_marginX = m_marginY = 30;
    else if (width >= 800) m_marginX = m_marginY = 20;
  }
  UpdateLayout();
}

void TConsole::UpdateLayout() {
  TFontManager* fonts = Fonts();
  int H = 0;
  if (fonts && fonts->GetFontCount() > 0) {
    fonts->SelectFontByIndex(m_fontIndex);
    H = fonts->GetLineHeight();
  }
  int height = 0;
  TGameControl* game = GetGameControl();
  if (game && game->GetKestrune())
    height = game->GetKestrune()->GetGameObject().GetPoint(TGameXML::GameWindowResolution).y;
  // Example: a height of 768, a line height of 20 and a margin of 30 give (768 - 60 - 30) / 20 =
  // 33 rows. With no font, or a window too short, the count falls back to one row.
  m_maximumRows = H > 0 ? (height - 3 * H - m_marginY) / H : 0;
  if (m_maximumRows <= 0) m_maximumRows = 1;
}

// Clears the typed line, its parsed parts and the completion state, restarts the caret blink with
// the caret visible, and marks the popup to be re-anchored at the caret on the next paint.
void TConsole::ResetLine() {
  m_line.clear();
  for (auto& a : m_arguments) a.clear();
  m_surplus = false;
  m_cursor = 0;
  m_lineScroll = 0;
  m_blinkTimer.Start();
  m_caretShown = true;
  m_verb = m_object = m_switch = m_traceTarget = 0;
  m_page = 0;
  m_completionTokenIndex = 0;
  m_sceneArgumentIndex = -1;
  m_expectedKinds = {0};
  m_selection = 0;
  m_popupXPending = true;
}

bool TConsole::HandleKey(KeyEventType kind, const std::wstring& text, int keyCode, int modifiers) {
  // A shipped (container) game has no console: its keys go to the game untouched.
  if (TComposedFileManager::IsContainerGame()) return false;
  // Controller input never reaches the console.
  if (kind == eEvtControllerKeyDown || kind == eEvtControllerKeyUp || kind == eEvtControllerAxis) return false;
  // Home toggles the memory overlay whether or not the console is shown; while the console is
  // shown, the same key also moves the caret.
  if ((kind == eEvtKeyDown || kind == eEvtKeyTextInput) && keyCode == kKeyHome) m_memoryOverlay = !m_memoryOverlay;
  if (!m_visible) {
    // While hidden, only a Tab key-down opens the console, with a fresh line, empty output and the
    // verb list offered; every other event goes on to the game.
    if (kind == eEvtKeyDown && keyCode == kKeyTab) {
      m_visible = true;
      ResetLine();
      m_output.clear();
      m_popupXPending = true;
      OfferVerbs();
      return true;
    }
    return false;
  }
  // While shown, the console swallows every key event, including releases and kinds it does not
  // act on.
  if (kind == eEvtKeyUp) return true;
  if (kind != eEvtKeyDown && kind != eEvtKeyTextInput) return true;
  HandleVisibleKey(kind, text, keyCode, modifiers);
  return true;
}

// Rescales the pan by old/new zoom so the view stays anchored: going from 1.0 to 1.1 turns a pan
// of 33 into 30. Setting the same zoom changes nothing.
void TConsole::ApplyZoom(float zoom) {
  const float old = m_zoom;
  m_zoom = zoom;
  if (m_zoom == old) return;
  m_panY = static_cast<int>(static_cast<float>(m_panY) * old / m_zoom);
  m_panX = static_cast<int>(static_cast<float>(m_panX) / m_zoom * old);
}

// Walks the history, which must not be empty. Going newer steps forward from the oldest entry and
// wraps to the oldest after the newest; going older from no recall or from the oldest jumps to the
// newest.
void TConsole::RecallHistory(bool newer) {
  if (newer) {
    if (m_historyCursor == m_history.end()) {
      m_historyCursor = m_history.begin();
    } else if (++m_historyCursor == m_history.end()) {
      m_historyCursor = m_history.begin();
    }
  } else {
    if (m_historyCursor == m_history.end() || m_historyCursor == m_history.begin())
      m_historyCursor = std::prev(m_history.end());
    else
      --m_historyCursor;
  }
  // The recalled line replaces the typed one with the caret at its end, and any popup is removed.
  m_line = *m_historyCursor;
  m_cursor = static_cast<int>(m_line.size());
  RemoveCandidates();
}

// The items the viewer pages through: texture pages in mode 1, running animations otherwise.
int TConsole::ViewerItemCount() const {
  return m_displayMode == 1 ? TexturePageCount() : TGAnimation::GetRunningAnimationCount();
}

void TConsole::KeyBackspace(TKeyPress& key) {
  // At position 0 there is nothing before the caret, so the line is left unchanged and not marked
  // changed.
  if (m_cursor < 1) return;
  m_line.erase(static_cast<size_t>(m_cursor - 1), 1);
  --m_cursor;
  key.lineChanged = true;
}

void TConsole::KeyDelete(TKeyPress& key) {
  // At the end of the line there is no character under the caret, so nothing happens.
  if (m_cursor >= static_cast<int>(m_line.size())) return;
  m_line.erase(static_cast<size_t>(m_cursor), 1);
  key.lineChanged = true;
}

// Tab takes the selected candidate, or closes the console when none is shown.
void TConsole::KeyTab(TKeyPress& key) {
  if (m_shownCount > 0) AcceptCandidate();
  else m_visible = false;
  // A settled key skips the completion update in HandleVisibleKey.
  key.settled = true;
}

// Return takes the selected candidate, or executes the line and keeps it in the history.
void TConsole::KeyReturn(TKeyPress& key) {
  key.settled = true;
  if (m_shownCount > 0) {
    AcceptCandidate();
    return;
  }
  // The line is copied before ResetLine clears it. The verb and object are read after ParseVerb
  // but before ResetLine zeroes them.
  const std::wstring typed = m_line;
  ParseVerb();
  const int verb = m_verb, object = m_object;
  ExecuteCommand();
  m_history.push_back(typed);
  // The history holds at most 25 lines, dropping the oldest first, and recall then restarts from
  // the oldest entry.
  if (m_history.size() > 25) m_history.pop_front();
  m_historyCursor = m_history.begin();
  ResetLine();
  // For verb 3, verb 9, or verb 4 with object 31, the popup is removed instead of offering the
  // verbs again.
  const bool keepsOutput = verb == 3 || verb == 9 || (verb == 4 && object == 31);
  if (keepsOutput) RemoveCandidates();
  else OfferVerbs();
}

void TConsole::KeyEscape(TKeyPress&) {
  // A first Escape hides a shown popup; with no popup shown, Escape clears the line.
  if (m_shownCount > 0) m_shownCount = 0;
  else ResetLine();
}

// Home and End move the caret; with Ctrl, to the first or last page or viewer item.
void TConsole::KeyHome(TKeyPress& key) {
  if (!key.ctrl) m_cursor = 0;
  else if (IsViewerShown()) m_viewerIndex = 0;
  else m_page = 0;
}

void TConsole::KeyEnd(TKeyPress& key) {
  if (!key.ctrl) m_cursor = static_cast<int>(m_line.size());
  else if (m_displayMode == 0) m_page = 65535;
  else m_viewerIndex = ViewerItemCount() - 1;
}

void TConsole::KeyPageUp(TKeyPress&) {
  if (IsViewerShown()) {
    if (m_viewerIndex > 0) --m_viewerIndex;
  } else if (m_page > 0) {
    --m_page;
  }
}

void TConsole::KeyPageDown(TKeyPress&) {
  if (IsViewerShown()) {
    if (m_viewerIndex < ViewerItemCount() - 1) ++m_viewerIndex;
  } else {
    // The page has no upper bound here; PaintOutput clamps it to the last page when painting.
    ++m_page;
  }
}

void TConsole::KeyRight(TKeyPress&) {
  if (m_cursor < static_cast<int>(m_line.size())) ++m_cursor;
  RemoveCandidates();
}

void TConsole::KeyLeft(TKeyPress&) {
  if (m_cursor >= 1) --m_cursor;
  RemoveCandidates();
}

// Down and Up move the selection in the popup; with Alt, through the history.
void TConsole::KeyDown(TKeyPress& key) {
  if (!key.alt) {
    // The selection stays within both the shown candidates and the rows the popup can display.
    if (m_selection < m_shownCount - 1 && m_selection < m_maximumRows - 1) ++m_selection;
  } else if (!m_history.empty()) {
    RecallHistory(true);
  }
}

void TConsole::KeyUp(TKeyPress& key) {
  if (!key.alt) {
    if (m_selection > 0) --m_selection;
  } else if (!m_history.empty()) {
    RecallHistory(false);
  }
}

// Any other key types its text at the caret.
void TConsole::KeyText(TKeyPress& key) {
  // Empty text, as from a key-down that carries none, changes nothing.
  if (key.text.empty()) return;
  m_cursor = std::clamp(m_cursor, 0, static_cast<int>(m_line.size()));
  m_line.insert(static_cast<size_t>(m_cursor), key.text);
  // The caret advances one position per insertion.
  ++m_cursor;
  key.lineChanged = true;
  // A typed blank is flagged for UpdateCompletion.
  key.blankTyped = key.text == L" ";
}

bool TConsole::HandleVisibleKey(int, const std::wstring& text, int keyCode, int modifiers) {
  // Viewer keys, whatever the display mode; they go on to the line as any other key.
  for (const TViewerKey& viewerKey : kViewerKeys) {
    // Only the first matching entry is applied.
    if (viewerKey.keyCode != keyCode) continue;
    m_panX += viewerKey.panX;
    m_panY += viewerKey.panY;
    if (viewerKey.zoom != 0.0f) ApplyZoom(m_zoom + viewerKey.zoom);
    break;
  }

  static constexpr struct {
    int keyCode;
    TKeyHandler handler;
  } kEditKeys[] = {
      {kKeyBackspace, &TConsole::KeyBackspace}, {kKeyDelete, &TConsole::KeyDelete},
      {kKeyTab, &TConsole::KeyTab},             {kKeyReturn, &TConsole::KeyReturn},
      {kKeyEscape, &TConsole::KeyEscape},       {kKeyHome, &TConsole::KeyHome},
      {kKeyEnd, &TConsole::KeyEnd},             {kKeyPageUp, &TConsole::KeyPageUp},
      {kKeyPageDown, &TConsole::KeyPageDown},   {kKeyRight, &TConsole::KeyRight},
      {kKeyLeft, &TConsole::KeyLeft},           {kKeyDown, &TConsole::KeyDown},
      {kKeyUp, &TConsole::KeyUp},
  };
  TKeyPress key{text};
  // Ctrl counts when the low byte of the modifiers is above 63; Alt is bit 0x100.
  key.ctrl = (modifiers & 0xFF) > 63;
  key.alt = (modifiers & 0x100) != 0;
  // Keys not listed in kEditKeys fall through to KeyText, which inserts their text.
  TKeyHandler handler = &TConsole::KeyText;
  for (const auto& editKey : kEditKeys) {
    if (editKey.keyCode == keyCode) {
      handler = editKey.handler;
      break;
    }
  }
  (this->*handler)(key);
  // Settled keys (Tab, Return) have already accepted a candidate, executed the line or closed the
  // console, so completion is not recomputed.
  if (key.settled) return true;
  // A line edited down to nothing offers the verbs again, from the prompt.
  const bool rebuild = key.lineChanged && m_line.empty();
  if (rebuild) m_popupXPending = true;
  UpdateCompletion(keyCode, key.lineChanged, key.blankTyped, rebuild);
  return true;
}

void TConsole::Paint() {
  // The memory overlay paints even while the console is hidden. The console itself needs graphics,
  // a game control and at least one font.
  if (m_memoryOverlay) PrintMemoryStatistics();
  if (!m_visible) return;
  TGraphicsInterface* g = GetGraphicsInterface();
  TGameControl* game = GetGameControl();
  TFontManager* fonts = Fonts();
  if (!g || !game || !fonts || fonts->GetFontCount() == 0) return;
  // The console draws in screen coordinates, whatever view painted last.
  game->MakeCurrent();
  fonts->SelectFontByIndex(m_fontIndex);
  const int H = fonts->GetLineHeight();
  if (H <= 0) return;
  const int W = g->GetSurfaceWidth();
  const int S = g->GetSurfaceHeight();

  const int cursor = std::clamp(m_cursor, 0, static_cast<int>(m_line.size()));
  const int w = TextWidth(*fonts, m_line.substr(0, static_cast<size_t>(cursor)));
  // Horizontal scroll keeps the caret between 20% and 80% of the surface width, moving by half a
  // width. With W at 1000 and the scroll at 0, a caret at 850 moves the scroll to 500; when the
  // caret is back at 600, the distance is 100, under 200, so the scroll returns to 0.
  const int d = w - m_lineScroll;
  if (d > static_cast<int>(0.8 * W)) {
    m_lineScroll += W / 2;
  } else if (d < static_cast<int>(0.2 * W) && m_lineScroll > 0) {
    m_lineScroll -= W / 2;
    if (m_lineScroll < 0) m_lineScroll = 0;
  }

  g->FillRect(TRect{0, m_marginY, W, H}, m_commandBackgroundColour, m_commandBackgroundAlpha);
  const int promptX = m_marginX - m_lineScroll;
  fonts->DrawText(L">", 0, promptX, m_marginY, m_textAlpha);
  const int lineX = promptX + TextWidth(*fonts, L"> ");
  fonts->DrawText(m_line, 0, lineX, m_marginY, m_textAlpha);
  const int caretX = lineX + w;
  // The caret blinks, flipping after more than 400 ms.
  if (m_blinkTimer.GetElapsed() > 400) {
    m_blinkTimer.Start();
    m_caretShown = !m_caretShown;
  }
  if (m_caretShown) fonts->DrawText(L"_", 0, caretX, m_marginY, m_textAlpha);
  // The popup's x is taken from the caret only once after ResetLine or an emptied line, so the
  // popup stays put while typing continues.
  if (m_popupXPending) {
    m_popupX = caretX;
    m_popupXPending = false;
  }

  // Mode 1 shows textures, mode 2 animations, and any other mode the output pages.
  switch (m_displayMode) {
    case 1: PaintTextureViewer(H); break;
    case 2: PaintAnimationViewer(H); break;
    default: PaintOutput(H, W, S); break;
  }
  if (m_shownCount > 0) PaintPopup(H);
}

void TConsole::PaintOutput(int H, int W, int S) {
  TGraphicsInterface* g = GetGraphicsInterface();
  TFontManager* fonts = Fonts();
  // A surface too short for one row still shows one row per page.
  const int R = std::max(1, (S - H - m_marginY) / H);
  const int N = static_cast<int>(m_output.size());
  // The product is taken in 64 bits so 65535 * R cannot overflow. An out-of-range page goes to the
  // last page: with 28 rows and 60 lines, page 65535 becomes 59 / 28 = 2, shown as "Page 3/3".
  if (static_cast<int64_t>(m_page) * R >= N) m_page = N > 0 ? (N - 1) / R : 0;
  if (N <= 0) return;
  const std::wstring pages = FromUtf8(KesFormat("Page %d/%d", m_page + 1, (N + R - 1) / R));
  fonts->DrawText(pages, 0, W - m_marginX - TextWidth(*fonts, pages), m_marginY, m_textAlpha);
  // The last page may be partial: 60 lines at 28 rows leave 4 lines on page 3, and the background
  // covers only those.
  const int rows = std::min(N - m_page * R, R);
  g->FillRect(TRect{0, m_marginY + H, W, H * rows}, m_outputBackgroundColour, m_outputBackgroundAlpha);
  int y = m_marginY + H;
  for (int i = m_page * R; i < m_page * R + R && i < N; ++i, y += H)
    fonts->DrawText(m_output[i], 0, m_marginX, y, m_textAlpha);
}

void TConsole::PaintTextureViewer(int H) {
  TFontManager* fonts = Fonts();
  // The viewer's text and page move with the pan offsets.
  const int x = m_marginX + m_panX;
  const int y = m_marginY + H + m_panY;
  fonts->DrawText(FromUtf8(KesFormat("Texture Index: %d/%d", m_viewerIndex + 1, TexturePageCount())), 0, x, y,
                  m_textAlpha);
  TGraphicsInterface* g = GetGraphicsInterface();
  TPoint position{x, y + H};
  std::wstring fill;
  TGameControl* control = GetGameControl();
  // The mouse position is passed to DrawTexturePage; it is (-1,-1) without a game control.
  const TPoint mouse = control ? control->GetMousePosition() : TPoint{-1, -1};
  // On success, the fill text that DrawTexturePage returned is printed one line lower; otherwise
  // the page is reported empty.
  if (g && g->DrawTexturePage(m_viewerIndex, position, m_outputBackgroundColour, m_outputBackgroundAlpha, fill, m_zoom,
                              mouse.x, mouse.y)) {
    position.y += H;
    fonts->DrawText(fill, 0, position.x, position.y, m_textAlpha);
  } else {
    fonts->DrawText(L"Texture Is Empty", 0, position.x, position.y, m_textAlpha);
  }
}

void TConsole::PaintAnimationViewer(int H) {
  TFontManager* fonts = Fonts();
  const int n = TGAnimation::GetRunningAnimationCount();
  // The index is pulled back to the last running animation when animations have ended since the
  // last paint.
  if (m_viewerIndex >= n) m_viewerIndex = n - 1;
  TPoint position{m_marginX, m_marginY + H};
  fonts->DrawText(FromUtf8(KesFormat("Animation: %d/%d", m_viewerIndex + 1, n)), 0, position.x, position.y,
                  m_textAlpha);
  position.y += H;
  std::list<std::wstring> lines;
  // Details are collected as lines; a blank line and the total graphics memory are then appended,
  // and each line is drawn one line height below the last.
  TGAnimation::DrawAnimationDetails(m_viewerIndex, position, m_outputBackgroundColour, m_outputBackgroundAlpha, lines,
                                    true);
  lines.push_back(L"");
  lines.push_back(FormatAnimationMemory(TGAnimation::GetTotalGraphicsMemory()));
  for (const std::wstring& line : lines) {
    fonts->DrawText(line, 0, m_marginX, position.y, m_textAlpha);
    position.y += H;
  }
}

void TConsole::PaintPopup(int H) {
  TGraphicsInterface* g = GetGraphicsInterface();
  TFontManager* fonts = Fonts();
  // When the candidates exceed m_maximumRows, only that many rows show, plus an extra row holding
  // "...". For example, 40 candidates with 33 rows give a frame 34 lines plus 2 pixels high.
  const bool more = m_maximumRows < m_shownCount;
  const int visible = more ? m_maximumRows : m_shownCount;
  int boxWidth = 0;
  for (int i = 0; i < visible; ++i) boxWidth = std::max(boxWidth, TextWidth(*fonts, m_candidates[m_firstShown + i]));
  g->DrawRect(TRect{m_popupX - 1, m_marginY + H + 1, boxWidth + 2, H * (visible + (more ? 1 : 0)) + 2},
              m_popupFrameColour, 1.0f);
  const int y0 = m_marginY + H + 2;
  // The background is filled above and below the selection separately, so the selection row gets
  // its own colour without overlap.
  if (m_selection > 0)
    g->FillRect(TRect{m_popupX, y0, boxWidth, H * m_selection}, m_popupBackgroundColour, m_popupBackgroundAlpha);
  if (visible - m_selection - 1 > 0)
    g->FillRect(TRect{m_popupX, y0 + H * (m_selection + 1), boxWidth, H * (visible - m_selection - 1)},
                m_popupBackgroundColour, m_popupBackgroundAlpha);
  if (more) {
    g->FillRect(TRect{m_popupX, y0 + H * visible, boxWidth, H}, m_popupFrameColour, m_popupBackgroundAlpha);
    fonts->DrawText(L"...", 0, m_popupX, y0 + H * visible, 1.0f);
  }
  for (int i = 0; i < visible; ++i) {
    if (i == m_selection) g->FillRect(TRect{m_popupX, y0 + H * i, boxWidth, H}, m_selectionColour, m_selectionAlpha);
    // Candidates are read starting at m_firstShown, so the popup shows a window into the candidate
    // list.
    fonts->DrawText(m_candidates[m_firstShown + i], 0, m_popupX, y0 + H * i, 1.0f);
  }
}

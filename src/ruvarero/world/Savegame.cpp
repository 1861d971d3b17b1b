/*
 * Keeps the savegame folder path, turns slot file names into numbers and back, and builds the
 * display name stored in a savegame from the scene name and local time. TMSavegame is one slot
 * file. SaveGame writes the state and, for savegames, a scaled screen snapshot into a
 * password-protected container, then reloads the slot. ReadInfo and SetActive open that container
 * and read the saved name, game file and scene back. SetActive(true) also loads the snapshot,
 * Update draws it and DrawName draws the name at the spot SetArea placed it. InitSavegameFolder
 * must run first, because every file name and folder scan starts from that path.
 */
#include "ruvarero/world/Savegame.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/FileNames.h"
#include "baselib/Format.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/Passwords.h"
#include "baselib/StringConv.h"
#include "baselib/Utf8String.h"
#include "kscommon/FontManager.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "kstables/TypedHandles.h"
#include "platform/FileIo.h"
#include "platform/Folders.h"
#include "ruvarero/world/WorldServices.h"

namespace fs = std::filesystem;

namespace {

// A function-local static, so the string exists on first use whatever the static initialisation
// order; it stays empty until InitSavegameFolder sets it.
std::wstring& SavegameFolder() {
  static std::wstring folder;
  return folder;
}

// The slot number of a savegame or bookmark file name: the prefix, decimal digits and ".dat"
// ("savegame05.dat", "bookmark12.dat"); false for any other name.
bool ParseSlotFileName(std::string_view name, std::string_view prefix, int& number) {
  static constexpr std::string_view kExtension = ".dat";
  // The name must be longer than prefix and extension together, so at least one digit is required
  // and "savegame.dat" is rejected.
  if (name.size() <= prefix.size() + kExtension.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - kExtension.size()) != kExtension)
    return false;
  const std::string digits(name.substr(prefix.size(), name.size() - prefix.size() - kExtension.size()));
  // Only plain decimal digits pass, so a sign, space or letter is rejected before parsing; leading
  // zeros are allowed, and "savegame05.dat" gives 5.
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const std::optional<int64_t> value = ParseInt64(digits);
  // Numbers above INT_MAX are rejected, so "savegame99999999999.dat" is not a slot.
  if (!value || *value > INT_MAX) return false;
  number = static_cast<int>(*value);
  return true;
}

// Walks the savegame folder: the slot numbers of its savegame files go into numbers (when given),
// and the temporary files that a save of this player left unfinished beside the slots (the run
// ended while writing) are removed; those a save of this process is writing stay. Returns the
// number of savegame files; 0 when the folder does not exist.
size_t ScanSavegameFolder(std::vector<int>* numbers) {
  std::error_code ec;
  const fs::path folder = PathFromWide(GetSavegameFolder());
  // An unset folder or one that is not a directory counts as no savegames instead of scanning a
  // relative path.
  if (GetSavegameFolder().empty() || !fs::is_directory(folder, ec)) return 0;
  size_t found = 0;
  std::vector<fs::path> unfinished;
  // The error_code form ends the walk at the first error instead of throwing, and the count found
  // so far is returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string target;
    int number = 0;
    if (ParseSlotFileName(name, "savegame", number)) {
      ++found;
      if (numbers) numbers->push_back(number);
    } else if (PlatformSiblingFileTarget(name, target) &&
               (ParseSlotFileName(target, "savegame", number) || ParseSlotFileName(target, "bookmark", number))) {
      // A sibling counts as unfinished only when the slot file it belongs to parses as a savegame
      // or bookmark name.
      unfinished.push_back(it->path());
    }
  }
  // Removal waits until the walk is over so the directory is not changed while it is being
  // iterated; a file that PlatformRemoveUnusedSiblingFile keeps is not logged.
  for (const fs::path& file : unfinished)
    if (PlatformRemoveUnusedSiblingFile(file))
      KES_LOG_MESSAGE("Removed the unfinished savegame file '%s' that an interrupted save left", file.string());
  return found;
}

}  // namespace

void InitSavegameFolder(const std::wstring& folder) { SavegameFolder() = folder; }

const std::wstring& GetSavegameFolder() { return SavegameFolder(); }

bool SavegamesExist() { return ScanSavegameFolder(nullptr) > 0; }

std::wstring FormatSavegameName(const std::wstring& sceneName, const std::tm* localTime) {
  std::wstring name = sceneName;
  if (!localTime) return name;
  // tm_mon counts from zero and tm_year from 1900, hence the +1 and +1900; with 14:30 the text
  // ends ", 14:30h".
  name += FromUtf8(KesFormat(" %d.%d.%04d, %d", localTime->tm_mday, localTime->tm_mon + 1, localTime->tm_year + 1900,
                             localTime->tm_hour));
  // Minutes below 10 get a leading zero, so 9:05 does not read as 9:5.
  name += localTime->tm_min < 10 ? L":0" : L":";
  name += std::to_wstring(localTime->tm_min) + L"h";
  return name;
}

std::wstring BuildSavegameName(const TKesObjRef& scene) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // A time of -1 or a failed localtime_r leaves the time unknown, and the name is then the scene
  // name alone.
  const bool known = now != static_cast<std::time_t>(-1) && localtime_r(&now, &local) != nullptr;
  return FormatSavegameName(TTScene(scene).GetName(), known ? &local : nullptr);
}

// ---- TMSavegame ----

TMSavegame::TMSavegame(bool bookmark, int number, int slotWidth, int slotHeight, TKestrune* database)
    : TSavegameSlot(TKesObjRef()),
      m_number(number),
      m_slotWidth(slotWidth),
      m_slotHeight(slotHeight),
      m_database(database),
      m_bookmark(bookmark) {
  // A slot starts hidden: the scene activates the ones it shows, which reads their files.
  m_active = false;
  TSprite sprite;
  // The sprite points at the snapshot entry name, so a later Load reads it from whichever savegame
  // container is open.
  sprite.SetPath(TUtf8String(GetSnapshotEntryName()));
  sprite.SetTransparency(0, 0);
  m_snapshot = sprite;
}

TMSavegame::~TMSavegame() {
  // The renderer's copy of the picture is released before the object's own pixel data.
  if (TWorldDrawing* drawing = GetWorldServices().drawing) drawing->ReleasePicture(&m_snapshot);
  m_snapshot.Release();
}

fs::path TMSavegame::GetFileName(bool bookmark, int number) {
  // At least two digits: slot 5 gives "savegame05.dat" and slot 123 gives "savegame123.dat", both
  // of which ParseSlotFileName reads back.
  const std::string name = KesFormat("%s%02d.dat", bookmark ? "bookmark" : "savegame", number);
  return PathFromWide(GetSavegameFolder()) / name;
}

fs::path TMSavegame::GetFileName() const { return GetFileName(m_bookmark, m_number); }

std::wstring TMSavegame::GetStateName(int number) { return TKestruneGame::GetSavegameStateName(number); }

std::wstring TMSavegame::GetStateEntryName() const { return TKestruneGame::GetSavegameStateEntryName(m_number); }

std::wstring TMSavegame::GetSnapshotEntryName() const {
  // The snapshot is the savegame container's second entry, after the game state.
  return MakeEntryName(FromUtf8(KesFormat("ktp_savepic%d.webp", m_number)), kContainerSavegame, -1, 1);
}

bool TMSavegame::Exists() const {
  std::error_code ec;
  return fs::is_regular_file(GetFileName(), ec);
}

bool TMSavegame::WriteSnapshot(const fs::path& path) {
  TWorldDrawing* drawing = GetWorldServices().drawing;
  TPictureIO* grabbed = drawing ? drawing->GetScreenPicture() : nullptr;
  if (!grabbed) return false;
  TPictureIO& screen = *grabbed;
  // A screen picture without pixels or with a zero size gives no snapshot, so the save fails.
  if (!screen.GetPixels() || screen.GetWidth() <= 0 || screen.GetHeight() <= 0) return false;
  if (m_slotWidth <= 0 || m_slotHeight <= 0) return false;
  TPictureIO scaled;
  scaled.SetMemoryBlock(drawing->GetTextureMemoryBlock());
  // The screen picture's row order is passed on, so the scaled copy keeps the same orientation.
  if (!scaled.ResizeImage(screen, TPoint{m_slotWidth, m_slotHeight}, screen.IsBottomUp())) return false;
  return scaled.WriteFile(path, true);
}

bool TMSavegame::SaveGame(const std::wstring& stateName, TMemoryBuffer& state) {
  fs::path snapshotFile;
  // Bookmarks get no snapshot, so snapshotFile stays empty and the later cleanup and AddFile steps
  // are skipped.
  if (!m_bookmark) {
    if (!MakeTempFileName(snapshotFile, FromUtf8(KesFormat("ktp_savepic%d", m_number)), L"webp") ||
        !WriteSnapshot(snapshotFile)) {
      KES_LOG_ERROR("SaveGame: Saving snapshot failed");
      // A temporary name may already exist when only the writing failed, so it is removed here
      // too.
      if (!snapshotFile.empty()) RemoveTempFile(snapshotFile);
      return false;
    }
  }

  TComposedFile container;
  container.Reset(-1, kContainerSavegame, true);
  std::wstring entry;
  bool added = container.AddBuffer(state, stateName, entry, 0);
  if (added && !m_bookmark) {
    TComposedNameMap names;
    added = container.AddFile(WideFromPath(snapshotFile), entry, names, 0);
  }

  const fs::path fileName = GetFileName();
  // The folder holds the player's games: only the user may enter it.
  bool written = false;
  if (added && PlatformCreatePrivateFolders(fileName.parent_path())) {
    ScanSavegameFolder(nullptr);  // what an interrupted save left there goes first
    written = container.WriteToDisk(fileName, GetSavegamePassword());
  }
  if (!written) KES_LOG_ERROR("SaveGame: Write to disk failed");
  // The temporary snapshot is no longer needed whether the write worked or not: its bytes are in
  // the container or discarded.
  if (!snapshotFile.empty()) RemoveTempFile(snapshotFile);
  if (!written) return false;

  // The slot shows the new name and snapshot.
  if (TWorldDrawing* drawing = GetWorldServices().drawing) drawing->RemoveCachedSprite(m_snapshot.GetCacheKey());
  m_snapshotFailed = false;
  // SetActive returns early when the state does not change, so switching off and on again releases
  // the picture and then rereads the name and snapshot; for bookmarks both calls do nothing.
  SetActive(false);
  SetActive(true);
  return true;
}

bool TMSavegame::OpenContainer() const {
  // Once opened as the savegame container, the entry names built with kContainerSavegame are read
  // from this file.
  return TComposedFileManager::OpenSavegameContainer(GetFileName(), GetSavegamePassword());
}

bool TMSavegame::ReadState(bool measureName) {
  TKestruneGame saved;
  // The state goes into a local game object, so the running database is left untouched.
  if (!saved.LoadSavegame(PathFromWide(GetStateEntryName()), GetSavegamePassword())) return false;
  const TKesObjRef game = saved.GetGameObject();
  m_name = game.GetString(TGameXML::GameSaveGameName);
  // Only the last path component is kept, without the folder.
  m_gameFileName = WideFromPath(game.GetPath(TGameXML::GameComposedFile).filename());
  m_savedScene = game.GetLink(TGameXML::GameCurrentScene).GetId();
  if (measureName) {
    TWorldGameControl* control = GetWorldGameControl();
    TFontManager* fonts = control ? control->GetFontManager() : nullptr;
    const TKesObjRef font = control ? control->GetCurrentSceneData().GetLink(TGameXML::SceneSavegameFont) : TKesObjRef();
    if (fonts && !font.IsInvalid() && fonts->SelectFont(font)) {
      int width = 0, height = 0;
      fonts->GetTextSize(m_name, width, height);
      // Centring: a slot 200 wide and a name 90 wide give 100 - 45 = 55; without a usable font the
      // earlier offset stays.
      m_nameOffsetX = (m_slotWidth >> 1) - (width >> 1);
    }
  }
  return true;
}

bool TMSavegame::ReadInfo() {
  // Cleared first, so a failed read leaves empty fields instead of values from an earlier read.
  m_name.clear();
  m_gameFileName.clear();
  m_savedScene = TObjectId();
  return OpenContainer() && ReadState(false);
}

void TMSavegame::SetActive(bool active) {
  // Bookmark slots never change state and stay inactive, as the constructor left them.
  if (active == m_active || m_bookmark) return;
  if (active) {
    if (OpenContainer()) {
      TWorldGameControl* control = GetWorldGameControl();
      const bool hasFont =
          control && !control->GetCurrentSceneData().GetLink(TGameXML::SceneSavegameFont).IsInvalid();
      // The name is read only when the scene has a savegame font, since DrawName draws nothing
      // without one.
      if (hasFont) ReadState(true);
      m_snapshotLoaded = m_snapshot.Load(PathFromWide(GetSnapshotEntryName()), 0);
    }
  } else {
    if (TWorldDrawing* drawing = GetWorldServices().drawing) drawing->ReleasePicture(&m_snapshot);
    m_snapshot.Release();
    m_snapshotLoaded = false;
  }
  TManagedObject::SetActive(active);
}

void TMSavegame::Update() {
  if (!m_snapshotLoaded && !m_snapshotFailed) {
    // If the password fails, an empty password is tried; when both fail, m_snapshotFailed stops a
    // retry every frame until a successful SaveGame clears it.
    const bool opened = OpenContainer() || TComposedFileManager::OpenSavegameContainer(GetFileName(), std::wstring());
    if (opened)
      m_snapshotLoaded = m_snapshot.Load(PathFromWide(GetSnapshotEntryName()), 0);
    else
      m_snapshotFailed = true;
  }
  // Drawn through the renderer when there is one, otherwise by the picture itself, whether or not
  // loading succeeded.
  if (TWorldDrawing* drawing = GetWorldServices().drawing)
    drawing->DrawPicture(&m_snapshot, 1.0f, 0xFFFFFFFFu);
  else
    m_snapshot.Draw(1.0f, 0xFFFFFFFFu);
}

void TMSavegame::SetArea(const TRect& area) {
  m_snapshot.SetPosition(TPoint{area.x, area.y}, -1);
  // The name sits on the area's last row: an area at y 100 and 80 high gives y 179.
  m_namePosition = TPoint{area.x + m_nameOffsetX, area.y + area.height - 1};
}

void TMSavegame::DrawName() {
  TWorldGameControl* control = GetWorldGameControl();
  TFontManager* fonts = control ? control->GetFontManager() : nullptr;
  if (!fonts) return;
  const TKesObjRef font = control->GetCurrentSceneData().GetLink(TGameXML::SceneSavegameFont);
  if (font.IsInvalid() || !fonts->SelectFont(font)) return;
  fonts->DrawText(m_name, 0, m_namePosition.x, m_namePosition.y, 1.0f);
}

bool TMSavegame::Delete() {
  const fs::path fileName = GetFileName();
  // The cloud copy is removed first, whatever then happens to the local file.
  if (TWorldSavegames* savegames = GetWorldSavegames()) savegames->DeleteCloudSavegame(WideFromPath(fileName));
  std::error_code ec;
  // With an error_code, remove returns false both for a missing file and for a failure.
  return fs::remove(fileName, ec);
}

bool TMSavegame::ListSavegameNumbers(std::vector<int>& numbers) {
  numbers.clear();
  // The scan gives numbers in directory order, so they are sorted here.
  ScanSavegameFolder(&numbers);
  std::sort(numbers.begin(), numbers.end());
  return !numbers.empty();
}

// ---- TMSavegameArea ----

TMSavegameArea::TMSavegameArea(const TRect& area) : TManagedObject(TKesObjRef()), m_area(area) { m_active = true; }

bool TMSavegameArea::ContainsPoint(const TPoint& point) {
  // Half-open bounds: x from area.x up to but not including area.x + width; an inactive area is
  // never hit.
  return m_active && point.x >= m_area.x && point.x < m_area.x + m_area.width && point.y >= m_area.y &&
         point.y < m_area.y + m_area.height;
}

// TKestrune's files: loading a project file, container entry or savegame with the XML or the
// binary reader, and writing the database as project XML, as its binary form or as a savegame's
// game state.
#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>

#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/ReadLimits.h"
#include "baselib/StringConv.h"
#include "baselib/Timer.h"
#include "baselib/XmlCommon.h"
#include "datastruct/BinaryProject.h"
#include "datastruct/DataGroup.h"
#include "datastruct/Kestrune.h"
#include "datastruct/LoadSaveProgressEvent.h"
#include "datastruct/ProjectXmlReader.h"
#include "datastruct/Table.h"
#include "datastruct/XMLWriter.h"

namespace {

constexpr int kRootProject = 100;
constexpr int kRootSavegame = 33;
constexpr int kNameVersion = 17;
constexpr int kNameProjectType = 53;
constexpr int kNameRevision = 54;

void SendProgress(wxEvtHandler* receiver, const wchar_t* key, TTableId tableId, bool perTable) {
  if (!receiver) return;
  LoadSaveProgressEvent event;
  event.SetKey(key);
  if (perTable) event.SetTable(tableId);
  receiver->ProcessEvent(event);
}

// A file name is valid when it has a folder, a name or an extension, or is absolute.
bool IsValidFileName(const std::filesystem::path& name) { return !name.empty(); }

std::atomic<std::thread::id>& OwnerThread() {
  static std::atomic<std::thread::id> owner{std::thread::id()};
  return owner;
}

}  // namespace

void RecordOwnerThread() { OwnerThread().store(std::this_thread::get_id()); }

bool IsOwnerThread() { return OwnerThread().load() == std::this_thread::get_id(); }

bool TKestrune::Load(const std::filesystem::path& fileName, const std::wstring& password, TLoadKind kind,
                     TLoadMode mode, int32_t* fileVersion, TSignalSlot* signalReceiver,
                     wxEvtHandler* progressReceiver) {
  RecordOwnerThread();
  if (IsValidFileName(fileName)) SetProjectFileName(fileName);
  SetLastLoadedFileName(fileName);
  TTimer timer;
  timer.Start();

  TKedFile file;
  if (!TComposedFileManager::OpenFile(file, WideFromPath(fileName))) return false;
  file.SetSavegame(kind == kLoadSavegame);
  const int rootElementId = kind == kLoadSavegame ? kRootSavegame : kRootProject;

  // The new data is read and checked before anything it replaces is cleared.
  TXMLProjectReader reader(this);
  bool binary = false;
  bool prepared = false;
  if (mode == kLoadCompletion) {
    // Completing a pre-load reads nothing more from the file: the pre-load kept its form.
    binary = HasKeptBinaryData();
    prepared = binary ? PrepareBinaryData(*this, file, mode, signalReceiver) : reader.PrepareXMLDoc(mode);
  } else if (mode == kLoadPreLoad || mode == kLoadFull) {
    // The entry is decoded once, whatever its encoding; the decoded bytes choose the reader.
    TMemoryBuffer content;
    if (ReadProjectContent(file, password, content, ProjectReadLimit(file.IsSavegame()))) {
      binary = IsBinaryProjectContent(content);
      if (binary) {
        prepared = PrepareBinaryContent(*this, content.GetData(), content.GetSize(), fileName.string(),
                                        file.IsSavegame(), mode, signalReceiver);
        if (mode == kLoadPreLoad) TXMLProjectReader::ReleaseDocument();  // only one pre-load is kept
      } else {
        prepared = reader.PrepareXMLText(content, mode);
        if (mode == kLoadPreLoad) ReleaseBinaryData();
      }
    }
  } else {
    KES_LOG_ERROR("Invalid read mode %d", static_cast<int>(mode));
  }
  if (!prepared) {
    KES_LOG_ERROR("Failed to load ked file %s", PathText(fileName));
    return false;
  }
  if (mode == kLoadPreLoad || mode == kLoadFull) {
    if (kind == kLoadSavegame)
      ClearSavegameOnlyTables();
    else ClearAll();
  }
  MarkSortedPrefix();
  const bool read = binary ? ApplyBinaryData(*this, file.IsSavegame(), mode, fileVersion, progressReceiver)
                           : reader.WalkXMLDoc(file.IsSavegame(), rootElementId, mode, fileVersion, signalReceiver,
                                               progressReceiver);
  if (!read) {
    KES_LOG_ERROR("Failed to load ked file %s", PathText(fileName));
    return false;
  }
  KES_LOG_INFO("Serialization finished. Needed time: %d ms", timer.GetElapsed());
  timer.Start();
  if (mode != kLoadPreLoad) {
    SetupParents();
    KES_LOG_INFO("SetupParents finished. Needed time: %d ms", timer.GetElapsed());
    timer.Start();
    SortLinks();
    KES_LOG_INFO("SortLinks finished. Needed time: %d ms", timer.GetElapsed());
    timer.Start();
  }
  return true;
}

bool TKestrune::WriteXml(TProjectFileWriter& writer, wxEvtHandler* progressReceiver) {
  if (writer.IsSavegame()) return SaveBinaryData(*this, std::filesystem::path(), progressReceiver, true, &writer);
  writer.OpenTag(kRootProject);
  writer.WriteIntAttribute(kNameProjectType, GetProjectType());
  writer.WriteIntAttribute(kNameRevision, GetRevision());
  RegisterTables(GetDataVersion());
  if (IsLayoutPermutationOn()) PermuteLayout();
  writer.SetVersions(GetDataVersion(), GetDataVersion());
  writer.WriteIntAttribute(kNameVersion, GetDataVersion());
  writer.CloseTag(true);

  TKestruneObject* game = GetGameObjectPtr();
  if (!game || game->IsInvalid() || !game->GetDataGroup()->GetTypeGroup()) {
    KES_LOG_ERROR("The game object is invalid or has no type group; the project cannot be written");
    return false;
  }
  SendProgress(progressReceiver, L"ProgressSave%s", -1, true);
  TDataGroup* gameGroup = game->GetDataGroup();
  const_cast<TTypeGroup*>(gameGroup->GetTypeGroup())->PrepareFieldList(false, false, true);
  if (!gameGroup->Write(&writer)) return false;
  for (TTable* table : GetTablesInOrder()) {
    SendProgress(progressReceiver, L"ProgressSave%s", table->GetTableId(), true);
    if (!table->GetTypeGroup()) continue;
    const_cast<TTypeGroup*>(table->GetTypeGroup())->PrepareFieldList(false, false, true);
    table->Write(&writer);
  }
  writer.CloseElement(kRootProject);
  return true;
}

std::wstring TKestrune::SaveToString() {
  if (!AfterLoad()) return std::wstring();
  TXMLStringWriter writer;
  writer.SetSavegame(false);
  if (!WriteXml(writer, nullptr)) return std::wstring();
  writer.Finish();
  TMemoryBuffer& buffer = writer.GetBuffer();
  return FromUtf8(std::string_view(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()));
}

bool TKestrune::SaveXML(TProjectFileWriter& writer) {
  writer.SetSavegame(true);
  if (!WriteXml(writer, nullptr)) return false;
  // A savegame whose completion failed (compression) is not reported as written.
  return writer.Finish();
}

bool TKestrune::SaveDataGame(const std::filesystem::path& fileName, wxEvtHandler* progressReceiver) {
  RecordOwnerThread();
  namespace fs = std::filesystem;
  std::error_code ec;
  const bool binary = fileName.extension() == ".keb";
  if (!binary) {
    SendProgress(progressReceiver, L"ProgressSave", -2, false);
    if (IsValidFileName(fileName)) {
      SetProjectFileName(fileName);
      SetLastLoadedFileName(fileName);
    }
    if (!AfterLoad()) return false;
  }

  // The project is written to a new file beside fileName, in the folder where the system's lookup
  // of the name leads (a ".." after a link counts from where the link leads), made there
  // exclusively: neither a file of the user's nor a link standing beside it is written through.
  // Once every byte is on disk, what stood under fileName is kept as fileName.bak too, and the new
  // file is renamed over fileName in one step: fileName names the old file or the new one at every
  // moment. A name too long for its folder's file system to take ".bak" after it (more than 251
  // bytes on most) has its backup under the name cut to fit, "~" and eight hexadecimal digits of a
  // hash of the whole name, then its own extension and ".bak" ("NNN…NNN~89abcdef.ked.bak"): N.ked
  // and N.keb keep their backups apart, as do two names that differ only in what was cut (unless
  // their hashes clash), and a long name ending in ".bak" is never its own backup. A failure
  // leaves fileName as it was and takes the new file away; so does SIGINT, SIGTERM or SIGHUP
  // ending kestool, whose handler removes it. A SIGKILL (or any end that runs no handler) leaves
  // fileName whole too, but the new file stays beside it, named after it with ".tmp-" and 12
  // hexadecimal digits.
  TXMLFileWriter writer;
  if (!writer.CreateReplacement(fileName)) {
    KES_LOG_ERROR("failed to open file '%s' for saving: %s", fs::absolute(fileName, ec).string(),
                  writer.GetWriteErrorText());
    return false;
  }
  if (binary) {
    // The binary form fills the writer's buffer, which Finish writes.
    if (!SaveBinaryData(*this, fileName, progressReceiver, false, &writer) || !writer.Finish()) return false;
  } else {
    writer.SetSavegame(false);
    if (!WriteXml(writer, progressReceiver) || !writer.Finish()) return false;
  }
  std::string why;
  const std::string backup = fileName.filename().string() + ".bak";
  if (!writer.ReplaceTarget(why, backup)) {
    KES_LOG_ERROR("Failed to write project file %s: %s", fileName.string(), why);
    return false;
  }
  if (binary) return true;
  const fs::path folder = fs::absolute(fileName, ec).parent_path();
  if (!folder.empty()) fs::current_path(folder, ec);
  SetModified(false);
  return true;
}

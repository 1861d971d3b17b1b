/*
 * Builds a game database laid out as an older data version saw it and serializes it for the tests.
 * The constructor registers the process-wide schema for (version, version) with every group's
 * create and load callbacks removed, then adds every game table and calls Init. MakeOldVersionFile
 * creates the database in an inner scope, lets the caller fill it, and writes it as binary,
 * project XML or savegame XML. Only after that scope ends, and the database is gone, does it
 * register the program's own schema again.
 */
#include "tests/support/OldVersionProject.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "baselib/MemoryBuffer.h"
#include "datastruct/BinaryProject.h"
#include "datastruct/XMLWriter.h"
#include "kstables/GameSchema.h"
#include "kstables/KestruneGame.h"

namespace {

// Fills every type group for (version, version), without the callbacks of version 178.
void RegisterOldSchema(int version) {
  // The registry is cleared before the groups fill it, so that only fields registered for this
  // version are present.
  AllocateFieldRegistry();
  ClearFieldRegistry();
  for (const TSchemaGroupInfo& info : GetSchemaGroups()) {
    info.registerFields(version, version);
    TTypeGroup& group = info.typeGroup();
    // With both callbacks removed, creating or loading an object runs no code of the current
    // version.
    group.SetCreateCallback(nullptr);
    group.SetLoadCallback(nullptr);
  }
}

}  // namespace

TOldVersionGame::TOldVersionGame(int version) : TKestrune(&::GetGameTypeGroup(), version) {
  TKestruneGame::InitXMLNames();
  RegisterOldSchema(version);
  // The tables are added after the schema is registered, in the order GetGameTables gives, and
  // Init runs only once all of them are present.
  ReserveTables(kGameTableCount);
  for (const TGameTableInfo& table : GetGameTables())
    AddTable(table.descriptionId, table.tableId, table.identifierName, table.singularName, table.pluralName,
             &table.typeGroup(), table.activeObjectField, table.flag);
  Init();
}

TOldVersionGame::~TOldVersionGame() = default;

// A re-registration asked for through the base class keeps the old layout instead of the current
// one.
void TOldVersionGame::RegisterTables(int version) { RegisterOldSchema(version); }

TKesObjRef TOldVersionGame::Create(TTableId table, const TKesObjRef& owner, TFieldId field) {
  // An owner that holds no object falls back to the game object.
  return CreateObject(table, owner.GetObject() ? owner : GetGameObject(), field);
}

std::vector<uint8_t> MakeOldVersionFile(int version, const std::function<void(TOldVersionGame&)>& fill,
                                        TOldForm form) {
  std::vector<uint8_t> bytes;
  {
    // The inner scope destroys the database before the current schema is registered again below.
    TOldVersionGame database(version);
    fill(database);
    if (form == TOldForm::kBinary) {
      std::error_code ec;
      // The version and the database's address keep the names of databases that are alive at once
      // apart, e.g. "kes-old-150-<address>.keb". If no temp folder is found, the empty path leaves
      // a bare file name.
      const std::filesystem::path file =
          std::filesystem::temp_directory_path(ec) / ("kes-old-" + std::to_string(version) + "-" +
                                                      std::to_string(reinterpret_cast<uintptr_t>(&database)) + ".keb");
      if (SaveBinaryData(database, file, nullptr, false, nullptr)) {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      // The file is removed whether or not saving succeeded, and the error code absorbs a missing
      // file.
      std::filesystem::remove(file, ec);
    } else {
      TXMLStringWriter writer;
      // A savegame is written with SaveXML and a project with WriteXml. A failed write leaves
      // bytes empty.
      const bool written = form == TOldForm::kSavegame ? database.SaveXML(writer) : database.WriteXml(writer, nullptr);
      if (written) {
        TMemoryBuffer& buffer = writer.GetBuffer();
        bytes.assign(buffer.GetData(), buffer.GetData() + buffer.GetSize());
      }
    }
  }
  // The database of version V is gone: the program's own schema comes back.
  RegisterGameSchema(kGameDataVersion);
  return bytes;
}

std::string MakeOldVersionXml(int version, const std::function<void(TOldVersionGame&)>& fill) {
  // Always the XML form, with its bytes copied into a string.
  const std::vector<uint8_t> bytes = MakeOldVersionFile(version, fill, TOldForm::kXml);
  return std::string(bytes.begin(), bytes.end());
}

// The binary project form "KBIN": a little-endian body that begins with a tree of XML name ids
// describing the fields that follow, then the game object's values and each table's objects.
// Projects saved as ".keb" files hold it compressed; a savegame's game state holds it plain.
// Reading is bounds-checked throughout: a damaged body is refused with a log line, and the whole
// body is checked before anything of the database is changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TKedFile;
class TKestrune;
class TProjectFileWriter;
class TSignalSlot;
class wxEvtHandler;
enum TLoadMode : int;  // datastruct/Kestrune.h

// One node of the schema tree: an XML name id and its children.
struct TSchemaNode {
  uint16_t id = 0;
  std::vector<TSchemaNode> children;
};

// Deepest schema tree accepted (the system writes depth 3: root, table, object node, fields).
inline constexpr int kMaxSchemaDepth = 8;
inline constexpr uint32_t kBinaryTableMarker = 0x06054AB5;

// Reads the form from file, positioned just before the magic. Modes: kLoadPreLoad (read the
// file, the game object and the Loadings table; the body is kept), kLoadCompletion (complete the
// kept pre-load), kLoadFull (read everything). False, with a log line, when the form is damaged;
// the database is then unchanged unless the damage shows only after the check (it cannot: the
// body is checked before it is applied).
bool LoadBinaryData(TKestrune& database, TKedFile& file, TLoadMode mode, TSignalSlot* signalSlot, int32_t* outVersion,
                    wxEvtHandler* progressHandler);

// The halves of LoadBinaryData: PrepareBinaryData reads, inflates and checks the body (a pre-load
// or a full read) or checks the kept body (a completion) and sends the loading signal;
// ApplyBinaryData fills the database from the prepared body.
bool PrepareBinaryData(TKestrune& database, TKedFile& file, TLoadMode mode, TSignalSlot* signalSlot);
// PrepareBinaryData for a pre-load or a full read from the form already decoded into memory (a
// container entry of any encoding): content holds the whole form, from the magic on; name is for
// messages.
bool PrepareBinaryContent(TKestrune& database, const uint8_t* content, size_t size, const std::string& name,
                          bool savegame, TLoadMode mode, TSignalSlot* signalSlot);
bool ApplyBinaryData(TKestrune& database, bool savegame, TLoadMode mode, int32_t* outVersion,
                     wxEvtHandler* progressHandler);
// Drops a kept pre-load body.
void ReleaseBinaryData();
bool HasKeptBinaryData();

// Writes the form. Without a writer: compressed, to a new file that takes fileName's place once it
// is written whole (TFile::CreateReplacement). With a writer
// that keeps a buffer (TBufferedProjectFileWriter): the buffer's content is replaced by the plain
// form. With another writer: its buffer receives the compressed form, which Finish writes.
bool SaveBinaryData(TKestrune& database, const std::filesystem::path& fileName, wxEvtHandler* progressHandler,
                    bool savegame, TProjectFileWriter* writer);

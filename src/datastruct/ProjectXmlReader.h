// TXMLProjectReader fills a project database from project XML: it reads the text of a project
// file or container entry (undoing scrambling and zlib chunks), parses it with rapidxml and walks
// the element tree with a small state machine that creates objects, fills their fields, records
// links for the fix-up passes and reports every deviation from the format. The text and the
// parsed document of a pre-load (kLoadPreLoad) are kept, process-wide, for its completion
// (kLoadCompletion).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TFile;
class TKedFile;
class TKestrune;
class TMemoryBuffer;
class TSignalSlot;
class wxEvtHandler;
struct TXMLReadState;
enum TLoadMode : int;  // datastruct/Kestrune.h

namespace rapidxml {
template <class Ch>
class xml_node;
}

class TXMLProjectReader {
 public:
  explicit TXMLProjectReader(TKestrune* database) : m_database(database) {}
  ~TXMLProjectReader() = default;

  // Reads a project file or entry positioned at the start of its text. Modes: kLoadPreLoad (game
  // object and Loadings; text and document kept), kLoadCompletion (complete the kept pre-load),
  // kLoadFull (read everything). False when the text cannot be read or parsed, or when the walk of
  // a pre-load or a full read reported an error; a completion logs the errors of its walk and
  // reads on (false only when no pre-load is kept).
  bool ReadXMLDoc(TKedFile& file, const std::wstring& password, int rootElementId, TLoadMode mode, int32_t* versionOut,
                  TSignalSlot* signalReceiver, wxEvtHandler* progressReceiver, int tableCount);
  // Reads project XML from a text (the clipboard): root 100, a full read, no receivers.
  bool ReadXMLDoc(const std::wstring& text);

  // The two halves of ReadXMLDoc, so that a load can check that the text is readable before it
  // clears what the text replaces. PrepareXMLDoc reads and parses the text (a pre-load or a full
  // read) or checks that a pre-loaded document is kept (a completion); WalkXMLDoc fills the
  // database from it.
  bool PrepareXMLDoc(TKedFile& file, const std::wstring& password, TLoadMode mode);
  // PrepareXMLDoc for a text already decoded (a container entry of any encoding): a pre-load or a
  // full read takes over the content (content is left empty) and parses it; a completion checks
  // the kept document.
  bool PrepareXMLText(TMemoryBuffer& content, TLoadMode mode);
  // kLoadCompletion only: checks that a pre-loaded document is kept.
  bool PrepareXMLDoc(TLoadMode mode);
  bool WalkXMLDoc(bool savegame, int rootElementId, TLoadMode mode, int32_t* versionOut, TSignalSlot* signalReceiver,
                  wxEvtHandler* progressReceiver);

  // Drops a kept text and document (also done by every completion and full read).
  static void ReleaseDocument();
  static bool HasKeptDocument();

  // The walk over a node and its following siblings.
  void parseNodes(rapidxml::xml_node<char>* node, TXMLReadState& state);

 private:
  // Terminates and parses the kept text; the document is kept on success.
  static bool ParseKeptText();

  TKestrune* m_database;
};

// The decoded content of a project file or container entry, whatever its encoding (plain, whole
// or chunked zlib, scrambled, header-scrambled): the bytes that either project reader takes, read
// once. Scrambled data is undone with password, or with the container's when password is empty.
// False, with the reader's error, for a damaged entry, and before anything is read or allocated
// for content that would be larger than maxBytes (the entry's raw size, or the length of a plain
// file). A compressed entry inflates to no more than its raw size and must come out at exactly it.
bool ReadProjectContent(TFile& file, const std::wstring& password, TMemoryBuffer& content, uint32_t maxBytes);
// The content is the binary project form: it begins with "KBIN".
bool IsBinaryProjectContent(const TMemoryBuffer& content);

// The integer reading of every integer attribute: an optional leading "-" and decimal digits,
// accumulated in 64 bits and clamped to the 32-bit range. Reading stops at the first other
// character with a warning that names the text; the empty text gives 0.
int32_t ParseIntString(const char* text);

// The deepest element nesting that a project text may have; deeper texts are refused before
// they are parsed.
inline constexpr int kMaxXMLDepth = 64;
// The greatest element depth of a zero-terminated XML text, found by a scan that follows the
// parser's grammar and never under-counts; it stops counting once limit is exceeded. The text
// ends at its first zero byte; the second form is given the place of a zero byte (text[length]
// is zero), which spares measuring the text.
int ScanXMLDepth(const char* text, int limit);
int ScanXMLDepth(const char* text, size_t length, int limit);

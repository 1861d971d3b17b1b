// TXMLWriter renders the project writer's calls as XML text in a memory buffer: CR LF line ends,
// TAB indentation by element depth, escaped string attributes, integers in decimal, booleans "T"
// and "F", floats with six decimals and a point whatever the process locale. TXMLFileWriter sends
// the text to a disk file when it is finished; TXMLStringWriter keeps it in memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "baselib/MemoryBuffer.h"
#include "datastruct/ProjectFileWriter.h"

class TXMLWriter : public TProjectFileWriter {
 public:
  // Empties the buffer (capacity 4 MiB) and appends the declaration line.
  TXMLWriter();
  ~TXMLWriter() override = default;

  bool Finish() override = 0;

  // The indentation of the current depth, "<" and the name.
  virtual void OpenTagByName(std::string_view name);

  void OpenTag(int nameId) override;
  void OpenElement(int nameId) override;
  void WriteAttribute(int nameId, const TXMLAttributeValue& value) override;
  void WriteBoolAttribute(int nameId, bool value) override;
  void WriteFloatAttribute(int nameId, float value) override;
  void WriteIntAttribute(int nameId, int32_t value) override;
  void WriteStringAttribute(int nameId, const TUtf8String& value) override;
  void CloseTag(bool hasContent) override;
  void CloseElement(int nameId) override;
  void WriteTextList(int nameId, const std::vector<TTextItem>& items) override;
  void WriteFloatList(int nameId, const std::vector<float>& values) override;
  void WriteIntList(int nameId, const std::vector<int32_t>& values) override;
  void WritePointList(int nameId, const std::vector<TPoint>& points) override;
  void WritePathList(int nameId, const std::vector<TUtf8String>& paths) override;
  void WriteSpriteList(int nameId, const std::vector<TSprite>& sprites) override;
  void WriteRectList(int nameId, const std::vector<TRect>& rects) override;
  void WriteSprite(int nameId, const TSprite& sprite) override;
  void WriteRect(int nameId, const TRect& rect) override;
  void WritePoint(int nameId, const TPoint& point) override;
  void WritePathAttribute(int nameId, const std::filesystem::path& fileName) override;

  int GetDepth() const { return m_depth; }
  // The text written so far (everything staged is moved into the buffer first).
  TMemoryBuffer& GetTextBuffer() {
    Flush();
    return m_buffer;
  }

 protected:
  // Moves the staged bytes into the buffer.
  void Flush();

  TMemoryBuffer m_buffer;

 private:
  static constexpr size_t kStageSize = 0x10000;

  // Small pieces are gathered in a stage and moved into the buffer 64 KiB at a time.
  void Put(const char* bytes, size_t count) {
    if (count == 0) return;
    if (count <= kStageSize - m_staged) {
      std::memcpy(m_stage.get() + m_staged, bytes, count);
      m_staged += count;
    } else {
      PutLarge(bytes, count);
    }
  }
  void Put(std::string_view text) { Put(text.data(), text.size()); }
  void PutLarge(const char* bytes, size_t count);
  void Append(const char* bytes, size_t count);
  void PutIndentation();
  // The name of an id, its length found once per writer.
  std::string_view Name(int nameId);
  void PutName(int nameId) { Put(Name(nameId)); }
  // " name=\"" ... the caller appends the value and the closing quote.
  void BeginAttribute(int nameId);

  int m_depth = 0;
  std::unique_ptr<char[]> m_stage;
  size_t m_staged = 0;
  std::vector<std::string_view> m_names;
};

class TXMLFileWriter : public TXMLWriter {
 public:
  // Creates the file for writing; the caller checks IsOpened.
  explicit TXMLFileWriter(const std::filesystem::path& fileName);
  // No file yet: the caller opens one (CreateReplacement) and checks IsOpened.
  TXMLFileWriter() = default;
  ~TXMLFileWriter() override = default;

  // Scrambles the text when the flags ask for it (flag 2), writes it, closes the file and
  // releases the buffer. False when the file is not open or the text could not be written whole.
  bool Finish() override;

 private:
  int32_t m_keyPosition = 0;
};

class TXMLStringWriter : public TXMLWriter, public TBufferedProjectFileWriter {
 public:
  TXMLStringWriter() = default;
  ~TXMLStringWriter() override = default;

  // Compresses (flag 1; false on failure) and scrambles (flag 2, key position 0) the buffer in
  // place; the result stays in the buffer.
  bool Finish() override;

  TMemoryBuffer& GetBuffer() override { return GetTextBuffer(); }
  const std::filesystem::path& GetFileName() const override { return TFile::GetFileName(); }
};

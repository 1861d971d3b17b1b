// TProjectFileWriter: the abstract writer through which the project database writes itself. The
// database decides which elements and attributes make up a project or a savegame; the writer
// decides how they look. Every element and attribute is named by its registered XML name id.
// TBufferedProjectFileWriter gives access to a writer's memory buffer and its file name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/File.h"
#include "datastruct/ObjectId.h"

class TMemoryBuffer;
class TSprite;
class TUtf8String;
class TXMLAttributeValue;

class TProjectFileWriter : public TKedFile {
 public:
  TProjectFileWriter() = default;
  ~TProjectFileWriter() override = default;

  // Completes the output (once). False when the output could not be completed.
  virtual bool Finish() = 0;

  virtual void OpenTag(int nameId) = 0;
  virtual void OpenElement(int nameId) = 0;
  virtual void WriteAttribute(int nameId, const TXMLAttributeValue& value) = 0;
  virtual void WriteBoolAttribute(int nameId, bool value) = 0;
  virtual void WriteFloatAttribute(int nameId, float value) = 0;
  virtual void WriteIntAttribute(int nameId, int32_t value) = 0;
  virtual void WriteStringAttribute(int nameId, const TUtf8String& value) = 0;
  virtual void CloseTag(bool hasContent) = 0;
  virtual void CloseElement(int nameId) = 0;
  virtual void WriteTextList(int nameId, const std::vector<TTextItem>& items) = 0;
  virtual void WriteFloatList(int nameId, const std::vector<float>& values) = 0;
  virtual void WriteIntList(int nameId, const std::vector<int32_t>& values) = 0;
  virtual void WritePointList(int nameId, const std::vector<TPoint>& points) = 0;
  virtual void WritePathList(int nameId, const std::vector<TUtf8String>& paths) = 0;
  virtual void WriteSpriteList(int nameId, const std::vector<TSprite>& sprites) = 0;
  virtual void WriteRectList(int nameId, const std::vector<TRect>& rects) = 0;
  virtual void WriteSprite(int nameId, const TSprite& sprite) = 0;
  virtual void WriteRect(int nameId, const TRect& rect) = 0;
  virtual void WritePoint(int nameId, const TPoint& point) = 0;
  virtual void WritePathAttribute(int nameId, const std::filesystem::path& fileName) = 0;

  // The password with which Finish scrambles when the entry flags ask for it (flag 2).
  void SetPassword(const std::wstring& password) { m_writerPassword = password; }
  const std::wstring& GetWriterPassword() const { return m_writerPassword; }

 private:
  std::wstring m_writerPassword;
};

// The memory side of a writer that keeps its output: the binary project writer, the text export
// and the savegame writer reach the buffer and the name under which its content is stored.
class TBufferedProjectFileWriter {
 public:
  virtual ~TBufferedProjectFileWriter() = default;
  virtual TMemoryBuffer& GetBuffer() = 0;
  virtual const std::filesystem::path& GetFileName() const = 0;
};

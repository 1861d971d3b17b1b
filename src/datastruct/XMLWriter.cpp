/*
 * Builds an XML document in memory. The constructor writes the declaration. The tag, attribute and
 * list writers emit text with CRLF line ends and one tab of indentation per open element. m_depth
 * rises when CloseTag(true) opens an element and falls in CloseElement, so the two calls must
 * pair. Attribute writers go between OpenTag and CloseTag. Bytes collect in a staging area that
 * Flush moves into the growing buffer. Each Finish flushes first: the file writer may scramble the
 * buffer, writes it to disk and frees it, while the string writer may compress and then scramble,
 * keeping the result in the buffer.
 */
#include "datastruct/XMLWriter.h"

#include <charconv>
#include <cstring>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "baselib/Utf8String.h"
#include "baselib/XMLNameIds.h"
#include "baselib/XMLNames.h"
#include "baselib/XmlCommon.h"
#include "datastruct/Sprite.h"

namespace {

// Also the minimum step by which Append grows the buffer.
constexpr uint32_t kInitialCapacity = 0x400000;  // 4 MiB
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
// PutIndentation writes deeper nesting in chunks of at most this many tabs.
constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";  // 16 TABs


}  // namespace

// Writing the declaration here places it first in every document.
TXMLWriter::TXMLWriter() : m_stage(new char[kStageSize]) {
  m_buffer.Reset(kInitialCapacity);
  Put(kDeclaration, sizeof(kDeclaration) - 1);
}

void TXMLWriter::Append(const char* bytes, size_t count) {
  // Computed in 64 bits, so size plus count cannot wrap before the comparison.
  const uint64_t need = static_cast<uint64_t>(m_buffer.GetSize()) + count;
  if (need > m_buffer.GetCapacity()) {
    // Double the room (at least 4 MiB more) so that a large project is not copied again and
    // again while it grows.
    uint64_t grow = static_cast<uint64_t>(m_buffer.GetCapacity()) * 2;
    // Example: capacity 4 MiB, size 4 MiB minus 10, count 100 give need 4 MiB + 90; doubling gives
    // 8 MiB, below need + 4 MiB, so the request becomes 8 MiB + 90.
    if (grow < need + kInitialCapacity) grow = need + kInitialCapacity;
    if (grow > UINT32_MAX) grow = UINT32_MAX;
    // Growth is requested only when the size, clamped to 32 bits, still covers need.
    if (grow >= need) m_buffer.EnsureCapacity(static_cast<uint32_t>(grow));
  }
  m_buffer.Append(bytes, static_cast<uint32_t>(count));
}

void TXMLWriter::Flush() {
  if (m_staged == 0) return;
  Append(m_stage.get(), m_staged);
  m_staged = 0;
}

void TXMLWriter::PutLarge(const char* bytes, size_t count) {
  // Flushing first keeps the staged bytes ahead of these in the output.
  Flush();
  if (count <= kStageSize) {
    std::memcpy(m_stage.get(), bytes, count);
    // The stage was just emptied, so it now holds exactly these bytes.
    m_staged = count;
  } else {
    Append(bytes, count);
  }
}

std::string_view TXMLWriter::Name(int nameId) {
  // Ids outside 1..4096 are looked up on every call instead of being cached.
  if (nameId <= 0 || nameId > 4096) return std::string_view(TXMLNames::GetXMLNameUtf8(nameId));
  const auto at = static_cast<size_t>(nameId);
  if (at >= m_names.size()) m_names.resize(at + 1);
  // A default-constructed view has null data, which marks a slot not filled yet.
  if (m_names[at].data() == nullptr) m_names[at] = std::string_view(TXMLNames::GetXMLNameUtf8(nameId));
  return m_names[at];
}

void TXMLWriter::PutIndentation() {
  int depth = m_depth;
  while (depth > 0) {
    // Example: depth 20 writes 16 tabs, then 4.
    const int step = depth < 16 ? depth : 16;
    Put(kTabs, static_cast<size_t>(step));
    depth -= step;
  }
}

void TXMLWriter::BeginAttribute(int nameId) {
  // The space separates this attribute from the tag name or the previous attribute; each caller
  // writes the closing quote.
  Put(" ", 1);
  PutName(nameId);
  Put("=\"", 2);
}

void TXMLWriter::OpenTagByName(std::string_view name) {
  PutIndentation();
  Put("<", 1);
  Put(name);
}

void TXMLWriter::OpenTag(int nameId) { OpenTagByName(Name(nameId)); }

void TXMLWriter::CloseTag(bool hasContent) {
  if (hasContent) {
    Put(">\r\n", 3);
    ++m_depth;
  } else {
    Put("/>\r\n", 4);
  }
}

void TXMLWriter::OpenElement(int nameId) {
  OpenTag(nameId);
  CloseTag(true);
}

void TXMLWriter::CloseElement(int nameId) {
  // Decremented before indenting, so the end tag lines up with its start tag.
  --m_depth;
  PutIndentation();
  Put("</", 2);
  PutName(nameId);
  Put(">\r\n", 3);
}

void TXMLWriter::WriteIntAttribute(int nameId, int32_t value) {
  // Room for the longest int32 text, "-2147483648", which is 11 characters.
  char text[16];
  const auto r = std::to_chars(text, text + sizeof(text), value);
  BeginAttribute(nameId);
  Put(text, static_cast<size_t>(r.ptr - text));
  Put("\"", 1);
}

void TXMLWriter::WriteBoolAttribute(int nameId, bool value) {
  BeginAttribute(nameId);
  Put(value ? "T\"" : "F\"", 2);
}

void TXMLWriter::WriteFloatAttribute(int nameId, float value) {
  // Fixed point with six decimals and a point, as "%f" writes it in the "C" locale; the
  // process locale is neither consulted nor changed.
  char text[400];
  // Example: 1.5f gives "1.500000"; the largest float needs 39 integer digits, far below the
  // buffer size.
  const auto r = std::to_chars(text, text + sizeof(text), static_cast<double>(value), std::chars_format::fixed, 6);
  BeginAttribute(nameId);
  Put(text, static_cast<size_t>(r.ptr - text));
  Put("\"", 1);
}

void TXMLWriter::WriteStringAttribute(int nameId, const TUtf8String& value) {
  BeginAttribute(nameId);
  const std::string_view text = value.View();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    size_t length = 0;
    switch (text[i]) {
      case '&': entity = "&amp;"; length = 5; break;
      case '<': entity = "&lt;"; length = 4; break;
      case '>': entity = "&gt;"; length = 4; break;
      case '"': entity = "&quot;"; length = 6; break;
      case '\'': entity = "&apos;"; length = 6; break;
      default: continue;
    }
    // Plain characters since the last escape are copied in one Put. Example: "a<b" gives "a", then
    // "&lt;", then the tail "b" at the end.
    Put(text.data() + start, i - start);
    Put(entity, length);
    start = i + 1;
  }
  Put(text.data() + start, text.size() - start);
  Put("\"", 1);
}

void TXMLWriter::WriteAttribute(int nameId, const TXMLAttributeValue& value) {
  BeginAttribute(nameId);
  // The value supplies its own escaped text, which is converted to UTF-8 here.
  Put(ToUtf8(value.GetEscapedText()));
  Put("\"", 1);
}

void TXMLWriter::WritePathAttribute(int nameId, const std::filesystem::path& fileName) {
  WriteAttribute(nameId, TXMLAttributeValue(fileName));
}

void TXMLWriter::WritePoint(int nameId, const TPoint& point) {
  OpenTag(nameId);
  WriteIntAttribute(kNameX, point.x);
  WriteIntAttribute(kNameY, point.y);
  CloseTag(false);
}

void TXMLWriter::WriteRect(int nameId, const TRect& rect) {
  OpenTag(nameId);
  WriteIntAttribute(kNameTop, rect.y);
  WriteIntAttribute(kNameLeft, rect.x);
  // Inclusive edges, computed without signed overflow.
  WriteIntAttribute(kNameBottom, static_cast<int32_t>(static_cast<uint32_t>(rect.y) + static_cast<uint32_t>(rect.height) - 1u));
  WriteIntAttribute(kNameRight, static_cast<int32_t>(static_cast<uint32_t>(rect.x) + static_cast<uint32_t>(rect.width) - 1u));
  CloseTag(false);
}

void TXMLWriter::WriteSprite(int nameId, const TSprite& sprite) {
  OpenTag(nameId);
  WriteStringAttribute(kNameName, sprite.GetName());
  WriteIntAttribute(kNamePause, sprite.GetPause());
  WriteStringAttribute(kNamePath, sprite.GetPath());
  WriteIntAttribute(kNameTransparency, sprite.GetTransparency());
  // The colour is written only for transparency mode 1.
  if (sprite.GetTransparency() == 1)
    WriteIntAttribute(kNameTranspColor, static_cast<int32_t>(sprite.GetTransparencyColor()));
  // The sprite's position follows as a child element, so the element is opened with content.
  CloseTag(true);
  WritePoint(kNamePosition, sprite.GetPosition());
  CloseElement(nameId);
}

void TXMLWriter::WriteIntList(int nameId, const std::vector<int32_t>& values) {
  OpenElement(nameId);
  for (int32_t value : values) {
    OpenTag(kNameInt);
    WriteIntAttribute(kNameInt, value);
    CloseTag(false);
  }
  CloseElement(nameId);
}

void TXMLWriter::WriteFloatList(int nameId, const std::vector<float>& values) {
  OpenElement(nameId);
  for (float value : values) {
    OpenTag(kNameFloat);
    WriteFloatAttribute(kNameFloat, value);
    CloseTag(false);
  }
  CloseElement(nameId);
}

void TXMLWriter::WritePointList(int nameId, const std::vector<TPoint>& points) {
  OpenElement(nameId);
  for (const TPoint& point : points) WritePoint(kNamePoint, point);
  CloseElement(nameId);
}

void TXMLWriter::WriteRectList(int nameId, const std::vector<TRect>& rects) {
  OpenElement(nameId);
  for (const TRect& rect : rects) WriteRect(kNameRect, rect);
  CloseElement(nameId);
}

void TXMLWriter::WriteSpriteList(int nameId, const std::vector<TSprite>& sprites) {
  OpenElement(nameId);
  for (const TSprite& sprite : sprites) WriteSprite(kNameSprite, sprite);
  CloseElement(nameId);
}

void TXMLWriter::WritePathList(int nameId, const std::vector<TUtf8String>& paths) {
  OpenElement(nameId);
  for (const TUtf8String& path : paths) {
    OpenTag(kNamePath);
    WritePathAttribute(kNamePath, path.GetFileName());
    CloseTag(false);
  }
  CloseElement(nameId);
}

void TXMLWriter::WriteTextList(int nameId, const std::vector<TTextItem>& items) {
  // An empty list writes nothing, while the other list writers emit an empty element pair.
  if (items.empty()) return;
  OpenElement(nameId);
  for (const TTextItem& item : items) {
    OpenTag(kNameText);
    WriteStringAttribute(kNameTextValue, item.text);
    WriteStringAttribute(kNamePath, item.sound);
    WriteIntAttribute(kNameInt, item.languageId);
    CloseTag(false);
  }
  CloseElement(nameId);
}

TXMLFileWriter::TXMLFileWriter(const std::filesystem::path& fileName) { Create(fileName); }

bool TXMLFileWriter::Finish() {
  // Staged bytes must reach the buffer before it is scrambled or written.
  Flush();
  if (!IsOpened()) {
    KES_LOG_ERROR("The project file %s is not open for writing", GetTargetFileName().string());
    // The buffer is freed on failure as well.
    m_buffer.Free();
    return false;
  }
  // Scrambles the whole buffer in place before it is written.
  if (IsScrambled()) m_buffer.Scramble(GetWriterPassword(), &m_keyPosition, 0);
  const uint32_t size = m_buffer.GetSize();
  const uint32_t written = Write(m_buffer, false);
  const bool closed = Close();
  m_buffer.Free();
  // A short write and a failed close both count as failure.
  if (written != size || !closed) {
    // Bytes a buffer took are not bytes on disk: the system's reason says what failed.
    KES_LOG_ERROR("Failed to write project file %s: %s", GetTargetFileName().string(),
                  GetWriteError() ? GetWriteErrorText() : std::string("the file could not be completed"));
    return false;
  }
  return true;
}

bool TXMLStringWriter::Finish() {
  Flush();
  // Compression runs before scrambling; if it fails, Finish returns false and nothing is
  // scrambled.
  if (IsCompressed() && !m_buffer.Compress()) return false;
  if (IsScrambled()) {
    // The key position starts at 0 on each call.
    int32_t keyPosition = 0;
    m_buffer.Scramble(GetWriterPassword(), &keyPosition, 0);
  }
  return true;
}

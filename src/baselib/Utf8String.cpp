/*
 * Every assignment goes through Store, which builds the new buffer before freeing the old one, or
 * through Clear, which returns to the empty state with no buffer. Readers decode through FromUtf8.
 * Equality and ordering work on the raw bytes.
 */
#include "baselib/Utf8String.h"

#include <cstring>
#include <cwctype>

#include "baselib/StringConv.h"

TUtf8String& TUtf8String::operator=(TUtf8String&& other) noexcept {
  if (this != &other) {
    // The old buffer is freed before this object takes over the other one's; the source is left
    // empty, so its destructor frees nothing.
    delete[] m_data;
    m_data = other.m_data;
    m_size = other.m_size;
    other.m_data = nullptr;
    other.m_size = 0;
  }
  return *this;
}

void TUtf8String::Clear() {
  delete[] m_data;
  m_data = nullptr;
  m_size = 0;
}

void TUtf8String::Store(const char* bytes, uint32_t length, bool appendZero) {
  // m_size counts the appended zero, so "ab" with appendZero gives size 3.
  const uint32_t size = length + (appendZero ? 1u : 0u);
  char* buffer = new char[size];
  if (length) std::memcpy(buffer, bytes, length);
  if (appendZero) buffer[length] = 0;
  // Because the old buffer is freed only after the copy, the bytes may come from this object's own
  // buffer.
  delete[] m_data;
  m_data = buffer;
  m_size = size;
}

void TUtf8String::Assign(const TUtf8String& other) {
  if (this == &other) return;
  if (!other.m_data || other.m_size == 0) {
    Clear();
    return;
  }
  // The source's size already includes its terminator, so its bytes are copied as they are, with
  // no zero added.
  Store(other.m_data, other.m_size, false);
}

void TUtf8String::Assign(const char* text) {
  if (!text || !*text) {
    Clear();
    return;
  }
  const size_t length = std::strlen(text);
  // Text that aliases our own buffer is copied before the old buffer goes.
  Store(text, static_cast<uint32_t>(length), true);
}

void TUtf8String::Assign(const std::wstring& text) {
  const std::string utf8 = ToUtf8(text);
  if (utf8.empty()) {
    Clear();
    return;
  }
  Store(utf8.data(), static_cast<uint32_t>(utf8.size()), true);
}

void TUtf8String::Assign(const wchar_t* text) { Assign(std::wstring(text ? text : L"")); }

void TUtf8String::Assign(const std::filesystem::path& path) {
  // u8string gives the UTF-8 form of the path's native text.
  const std::u8string text = path.u8string();
  if (text.empty()) {
    Clear();
    return;
  }
  Store(reinterpret_cast<const char*>(text.data()), static_cast<uint32_t>(text.size()), true);
}

void TUtf8String::Assign(const char* begin, const char* end) {
  if (!begin || !end || end <= begin) {
    Clear();
    return;
  }
  const auto length = static_cast<uint32_t>(end - begin);
  // When the range already ends in a zero, that byte is the terminator and is counted in the size,
  // so "ab\0" gives size 3, the same as "ab".
  Store(begin, length, end[-1] != 0);
}

std::wstring TUtf8String::GetString() const {
  if (!m_size) return std::wstring();
  return FromUtf8(View());
}

void TUtf8String::GetPathString(std::wstring& out, int mode) const {
  // Mode values other than 1 return the decoded text unchanged.
  out = GetString();
  if (mode == 1)
    for (wchar_t& c : out)
      if (c == L'\\') c = L'/';
}

void TUtf8String::GetFileName(std::filesystem::path& out) const {
  if (!m_size) {
    out.clear();
    return;
  }
  const std::string_view text = View();
  // The bytes are passed as char8_t, so the path reads them as UTF-8 and not in the native narrow
  // encoding.
  out = std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::wstring TUtf8String::GetLowerString() const {
  std::wstring text = GetString();
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

bool TUtf8String::IsEqual(const TUtf8String& other) const {
  // An empty side equals only another empty side; otherwise the sizes (terminator included) and
  // the bytes must match.
  if (!m_size || !other.m_size) return !m_size && !other.m_size;
  return m_size == other.m_size && std::memcmp(m_data, other.m_data, m_size) == 0;
}

bool TUtf8String::IsEqual(const std::wstring& text) const {
  if (!m_size) return false;
  const std::string utf8 = ToUtf8(text);
  // m_size - 1 leaves out the terminator; an empty string has already returned false above, even
  // against empty wide text.
  return m_size - 1 == utf8.size() && std::memcmp(m_data, utf8.data(), utf8.size()) == 0;
}

bool TUtf8String::IsEqual(const char* text) const {
  if (!m_size || !text) return !m_size && !text;
  return std::strcmp(m_data, text) == 0;
}

bool TUtf8String::IsEqual(const wchar_t* text) const {
  // Compared through UTF-8, the encoding the value is stored in.
  if (!m_size || !text) return !m_size && !text;
  // The converted temporary lives until the end of the full expression, so its c_str stays valid
  // during strcmp.
  return std::strcmp(m_data, ToUtf8(std::wstring_view(text)).c_str()) == 0;
}

namespace {

int CompareSigned(std::string_view a, std::string_view b, bool lower) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char ca = a[i];
    char cb = b[i];
    if (lower) {
      if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
      if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
    }
    // Casting to signed char puts bytes of 0x80 and above before ASCII: 0xC3 is -61 as a signed
    // value, so "é" sorts before "a".
    const auto sa = static_cast<signed char>(ca);
    const auto sb = static_cast<signed char>(cb);
    if (sa != sb) return sa < sb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // When one text is a prefix of the other, the shorter one comes first: "ab" before "abc".
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

int TUtf8String::Compare(const TUtf8String& other) const {
  if (!m_size || !other.m_size) {
    if (!m_size && !other.m_size) return 0;
    return m_size ? 1 : -1;
  }
  return CompareSigned(View(), other.View(), false);
}

int TUtf8String::CompareNoCase(const char* text) const {
  // An empty string counts as null: -1 against any text, 0 against null.
  if (!m_size) return text ? -1 : 0;
  if (!text) return 1;
  return CompareSigned(View(), std::string_view(text), true);
}

bool TUtf8String::ToDouble(double& value) const {
  if (!m_size) return false;
  const auto parsed = ParseDouble(View());
  if (!parsed) return false;
  value = *parsed;
  return true;
}

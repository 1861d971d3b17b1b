// An owned, zero-terminated UTF-8 string: the value of every string and path field of the project
// database, of sprite names and paths and of XML attribute texts. An empty string holds no buffer
// (null data, size 0); copies are deep; the size counts the terminating zero.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class TUtf8String {
 public:
  TUtf8String() = default;
  TUtf8String(const TUtf8String& other) { Assign(other); }
  TUtf8String(TUtf8String&& other) noexcept : m_data(other.m_data), m_size(other.m_size) {
    other.m_data = nullptr;
    other.m_size = 0;
  }
  TUtf8String(const char* text) { Assign(text); }
  TUtf8String(const std::wstring& text) { Assign(text); }
  TUtf8String(const wchar_t* text) { Assign(text); }
  TUtf8String(const std::filesystem::path& path) { Assign(path); }
  TUtf8String(const char* begin, const char* end) { Assign(begin, end); }
  ~TUtf8String() { Clear(); }

  TUtf8String& operator=(const TUtf8String& other) {
    Assign(other);
    return *this;
  }
  TUtf8String& operator=(TUtf8String&& other) noexcept;
  TUtf8String& operator=(const char* text) {
    Assign(text);
    return *this;
  }
  TUtf8String& operator=(const std::wstring& text) {
    Assign(text);
    return *this;
  }

  void Clear();
  // Deep copy; a source without text gives an empty string.
  void Assign(const TUtf8String& other);
  // strlen + 1 bytes; null or "" gives an empty string.
  void Assign(const char* text);
  // The UTF-8 form of the wide text; an empty result gives an empty string.
  void Assign(const std::wstring& text);
  void Assign(const wchar_t* text);  // null counts as ""
  // The path as given (its full path text), in UTF-8.
  void Assign(const std::filesystem::path& path);
  // The bytes [begin, end). A zero is appended unless the last byte of the range is zero; a null
  // begin or an empty range gives an empty string.
  void Assign(const char* begin, const char* end);

  // Raw access: the buffer (null when empty) and its size including the terminating zero.
  const char* GetData() const { return m_data; }
  uint32_t GetSize() const { return m_size; }
  // The text without terminator; "" when empty.
  const char* c_str() const { return m_data ? m_data : ""; }
  std::string_view View() const { return m_size ? std::string_view(m_data, m_size - 1) : std::string_view(); }
  // The heap bytes held: 0 when empty, else the size.
  uint32_t GetStoredSize() const { return m_size; }

  // The text decoded from UTF-8 (the two are the same operation).
  std::wstring GetString() const;
  std::wstring ToString() const { return GetString(); }
  // As GetString; mode 1 then turns every backslash into a forward slash.
  void GetPathString(std::wstring& out, int mode) const;
  std::wstring GetPathString(int mode) const {
    std::wstring out;
    GetPathString(out, mode);
    return out;
  }
  // The text as a path; an empty string clears the path.
  void GetFileName(std::filesystem::path& out) const;
  std::filesystem::path GetFileName() const {
    std::filesystem::path out;
    GetFileName(out);
    return out;
  }
  // The decoded text lower-cased one wide character at a time.
  std::wstring GetLowerString() const;

  bool HasText() const { return m_size != 0; }

  // Two empty strings are equal; else same size and bytes.
  bool IsEqual(const TUtf8String& other) const;
  bool IsNotEqual(const TUtf8String& other) const { return !IsEqual(other); }
  // The UTF-8 form of the wide text, byte for byte; an empty string equals no wide text.
  bool IsEqual(const std::wstring& text) const;
  // An empty string counts as null: null == null, null != "".
  bool IsEqual(const char* text) const;
  bool IsEqual(const wchar_t* text) const;

  // -1, 0 or 1: bytes compared as signed 8-bit values, the shorter prefix first; an empty
  // string sorts before every non-empty one.
  int Compare(const TUtf8String& other) const;
  // The same with ASCII letters lower-cased; an empty string gives -1 against a non-null text
  // and 0 against null, a non-empty one 1 against null.
  int CompareNoCase(const char* text) const;

  // The whole text as a decimal number (locale-free); false when empty or not a number.
  bool ToDouble(double& value) const;

  bool operator==(const TUtf8String& other) const { return IsEqual(other); }
  bool operator!=(const TUtf8String& other) const { return !IsEqual(other); }

  std::string ToFormatArg() const { return std::string(View()); }

 private:
  void Store(const char* bytes, uint32_t length, bool appendZero);

  char* m_data = nullptr;
  uint32_t m_size = 0;
};

/*
 * Per-type operations on the raw value slots that a data group lays out: size and alignment for
 * the layout, placement construction and destruction, reset, assignment, comparison, a memory
 * estimate, display text and parsing of read text. Each function switches on the field-type code
 * and reinterprets the slot as the matching C++ type through As or the GetRef accessors, so the
 * caller must pass a slot built for that same code. Destroying a link value also drops its
 * reverse-link record in the owner's database. The Fallback functions at the end hand out a logged
 * static default when a value is missing.
 */
#include "datastruct/FieldValue.h"

#include <new>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "baselib/XmlCommon.h"
#include "datastruct/DataGroup.h"
#include "datastruct/Kestrune.h"
#include "datastruct/KestruneObject.h"

namespace {

// Reinterprets an untyped slot as a T with no check; correctness rests entirely on the type code
// the caller switched on.
template <typename T>
T& As(void* slot) {
  return *static_cast<T*>(slot);
}
template <typename T>
const T& As(const void* slot) {
  return *static_cast<const T*>(slot);
}

// Placement construction into raw block storage: the slot must be at least GetTypeSize bytes,
// aligned to GetTypeAlignment for the code, and must not already hold a live object.
template <typename T>
void Construct(void* slot) {
  ::new (slot) T();
}
template <typename T>
void Construct(void* slot, const T& value) {
  ::new (slot) T(value);
}
// Runs the destructor only; the storage itself stays with the block that contains it.
template <typename T>
void Destroy(void* slot) {
  static_cast<T*>(slot)->~T();
}

// Order-sensitive element-by-element comparison, so [1,2] and [2,1] differ, unlike LinkListsEqual
// below.
template <typename T, typename Eq>
bool VectorsEqual(const std::vector<T>& a, const std::vector<T>& b, Eq eq) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!eq(a[i], b[i])) return false;
  return true;
}

// Plain-function adapters so VectorsEqual can compare element types that have no usable
// operator==; rectangles go through IsSameRect.
bool RectEqual(const TRect& a, const TRect& b) { return IsSameRect(a, b); }
bool PointEqual(const TPoint& a, const TPoint& b) { return a == b; }
bool StringEqual(const TUtf8String& a, const TUtf8String& b) { return a.IsEqual(b); }
bool SpriteEqual(const TSprite& a, const TSprite& b) { return a.IsEqual(b); }

// Removes the reverse-link record of a non-owned, set link when the holder's database keeps it.
void DropReferrer(TDataGroup* group, const TLink& link) {
  // A null group, a parent link, a link-any entry or an empty target leaves the database
  // untouched, so only a link to a concrete object reaches RemoveReferrerRecord.
  if (!group || link.IsParentLink() || link.IsLinkAny() || link.GetTarget().IsEmpty()) return;
  TKestrune* db = group->GetKestrune();
  // No record is removed when the group has no database or while the database reports that it is
  // clearing.
  if (!db || db->IsClearing()) return;
  db->RemoveReferrerRecord(group->GetOwnerId(), link.GetTarget(), link.GetFieldId());
}

// The separator goes only between items: three items give "a, b, c", one item gives "a" and an
// empty list gives an empty string.
template <typename T>
std::wstring JoinList(const std::vector<T>& list, const wchar_t* separator, std::wstring (*one)(const T&)) {
  std::wstring out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += separator;
    out += one(list[i]);
  }
  return out;
}

// Shows corners, not a size: a rect with x=1, y=2, Right()=11 and Bottom()=22 gives
// "(1,2)-(11,22)".
std::wstring RectListText(const TRect& r) {
  return FromUtf8(KesFormat("(%d,%d)-(%d,%d)", r.x, r.y, r.Right(), r.Bottom()));
}
std::wstring PointListText(const TPoint& p) { return FromUtf8(KesFormat("(%d,%d)", p.x, p.y)); }
std::wstring SpriteText(const TSprite& s) { return s.ToLuaText(); }
std::wstring StringText(const TUtf8String& s) { return s.GetString(); }
std::wstring IntText(const int32_t& v) { return std::to_wstring(v); }
// List items keep two decimals, while a single t_float value is shown with six in ValueToString.
std::wstring FloatListText(const float& v) { return FromUtf8(FloatToText(v, 2)); }

// Returns an empty string when there is no database or the target is not found, so a dangling link
// shows as empty text.
std::wstring LinkTargetName(const TLink& link, const TKestrune* db) {
  if (!db) return std::wstring();
  TKestruneObject* target = db->FindObjectById(link.GetTarget());
  return target ? target->GetName().GetString() : std::wstring();
}

}  // namespace

// Byte size of the slot for each code, used with GetTypeAlignment to place fields in a block.
// t_string and t_path share TUtf8String and t_strings and t_paths share TStringVector; an unknown
// code takes 0 bytes.
int GetTypeSize(int code) {
  switch (code) {
    case t_bool: return sizeof(bool);
    case t_int: return sizeof(int32_t);
    case t_string:
    case t_path: return sizeof(TUtf8String);
    case t_float: return sizeof(float);
    case t_rects: return sizeof(TRectVector);
    case t_sprites: return sizeof(TSpriteVector);
    case t_points: return sizeof(TPointVector);
    case t_strings:
    case t_paths: return sizeof(TStringVector);
    case t_ints: return sizeof(TIntVector);
    case t_floats: return sizeof(TFloatVector);
    case t_point: return sizeof(TPoint);
    case t_rect: return sizeof(TRect);
    case t_sprite: return sizeof(TSprite);
    case t_link: return sizeof(TLink);
    case t_links: return sizeof(TLinkVector);
    case t_texts: return sizeof(TTextVector);
    default: return 0;
  }
}

// Alignment matching GetTypeSize; an unknown code gets 1, so it adds no padding to the layout.
int GetTypeAlignment(int code) {
  switch (code) {
    case t_bool: return alignof(bool);
    case t_int: return alignof(int32_t);
    case t_string:
    case t_path: return alignof(TUtf8String);
    case t_float: return alignof(float);
    case t_rects: return alignof(TRectVector);
    case t_sprites: return alignof(TSpriteVector);
    case t_points: return alignof(TPointVector);
    case t_strings:
    case t_paths: return alignof(TStringVector);
    case t_ints: return alignof(TIntVector);
    case t_floats: return alignof(TFloatVector);
    case t_point: return alignof(TPoint);
    case t_rect: return alignof(TRect);
    case t_sprite: return alignof(TSprite);
    case t_link: return alignof(TLink);
    case t_links: return alignof(TLinkVector);
    case t_texts: return alignof(TTextVector);
    default: return 1;
  }
}

// Construction defaults: false, -1, -1.0f, empty containers, point (0,0) and an all-zero rect. A
// null slot is ignored, as is an unknown code.
void ConstructValue(int code, void* slot) {
  if (!slot) return;
  switch (code) {
    case t_bool: Construct<bool>(slot, false); break;
    case t_int: Construct<int32_t>(slot, -1); break;
    case t_string:
    case t_path: Construct<TUtf8String>(slot); break;
    case t_float: Construct<float>(slot, -1.0f); break;
    case t_rects: Construct<TRectVector>(slot); break;
    case t_sprites: Construct<TSpriteVector>(slot); break;
    case t_points: Construct<TPointVector>(slot); break;
    case t_strings:
    case t_paths: Construct<TStringVector>(slot); break;
    case t_ints: Construct<TIntVector>(slot); break;
    case t_floats: Construct<TFloatVector>(slot); break;
    case t_point: Construct<TPoint>(slot, TPoint{0, 0}); break;
    case t_rect: Construct<TRect>(slot, TRect{0, 0, 0, 0}); break;
    case t_sprite: Construct<TSprite>(slot); break;
    case t_link: Construct<TLink>(slot); break;
    case t_links: Construct<TLinkVector>(slot); break;
    case t_texts: Construct<TTextVector>(slot); break;
    default: break;
  }
}

// Bool, int, float, point and rect need no destructor and fall to the default. Link values drop
// their referrer records before destruction, while the target and field are still readable; with a
// null group no record is dropped.
void DestroyValue(int code, void* slot, TDataGroup* group) {
  if (!slot) return;
  switch (code) {
    case t_string:
    case t_path: Destroy<TUtf8String>(slot); break;
    case t_rects: Destroy<TRectVector>(slot); break;
    case t_sprites: Destroy<TSpriteVector>(slot); break;
    case t_points: Destroy<TPointVector>(slot); break;
    case t_strings:
    case t_paths: Destroy<TStringVector>(slot); break;
    case t_ints: Destroy<TIntVector>(slot); break;
    case t_floats: Destroy<TFloatVector>(slot); break;
    case t_sprite: Destroy<TSprite>(slot); break;
    case t_link:
      DropReferrer(group, As<TLink>(slot));
      Destroy<TLink>(slot);
      break;
    case t_links: {
      auto& links = As<TLinkVector>(slot);
      for (const TLink& link : links) DropReferrer(group, link);
      Destroy<TLinkVector>(slot);
      break;
    }
    case t_texts: Destroy<TTextVector>(slot); break;
    default: break;  // trivially destructible
  }
}

// Reset defaults differ from ConstructValue for two codes: a point becomes (-1,-1) and a rect all
// -1, where construction gives zeros. The slot must be live; there is no null check here.
void ResetValue(int code, void* slot) {
  switch (code) {
    case t_bool: GetRefBool(slot) = false; break;
    case t_int: GetRefInt(slot) = -1; break;
    case t_string: GetRefString(slot).Clear(); break;
    case t_path: GetRefPath(slot).Clear(); break;
    case t_float: GetRefFloat(slot) = -1.0f; break;
    case t_rects: GetRefVRect(slot).clear(); break;
    case t_sprites: GetRefVSprite(slot).clear(); break;
    case t_points: GetRefVPoint(slot).clear(); break;
    case t_strings: GetRefVString(slot).clear(); break;
    case t_paths: GetRefVPath(slot).clear(); break;
    case t_ints: GetRefVInt(slot).clear(); break;
    case t_floats: GetRefVFloat(slot).clear(); break;
    case t_point: GetRefPoint(slot) = TPoint{-1, -1}; break;
    case t_rect: GetRefRect(slot) = TRect{-1, -1, -1, -1}; break;
    case t_sprite: GetRefSprite(slot).Reset(); break;
    case t_link: GetRefLink(slot).Clear(); break;
    case t_links: GetRefLinks(slot).clear(); break;
    case t_texts: GetRefVText(slot).clear(); break;
    default: break;
  }
}

// The value is read as the type of the same code; t_path takes a TUtf8String exactly as t_string
// does, and a sprite goes through Assign rather than plain assignment. A null value leaves the
// slot unchanged.
void AssignValue(int code, void* slot, const void* value) {
  if (!value) return;
  switch (code) {
    case t_bool: GetRefBool(slot) = As<bool>(value); break;
    case t_int: GetRefInt(slot) = As<int32_t>(value); break;
    case t_string: GetRefString(slot) = As<TUtf8String>(value); break;
    case t_path: GetRefPath(slot) = As<TUtf8String>(value); break;
    case t_float: GetRefFloat(slot) = As<float>(value); break;
    case t_rects: GetRefVRect(slot) = As<TRectVector>(value); break;
    case t_sprites: GetRefVSprite(slot) = As<TSpriteVector>(value); break;
    case t_points: GetRefVPoint(slot) = As<TPointVector>(value); break;
    case t_strings: GetRefVString(slot) = As<TStringVector>(value); break;
    case t_paths: GetRefVPath(slot) = As<TStringVector>(value); break;
    case t_ints: GetRefVInt(slot) = As<TIntVector>(value); break;
    case t_floats: GetRefVFloat(slot) = As<TFloatVector>(value); break;
    case t_point: GetRefPoint(slot) = As<TPoint>(value); break;
    case t_rect: GetRefRect(slot) = As<TRect>(value); break;
    case t_sprite: GetRefSprite(slot).Assign(As<TSprite>(value)); break;
    case t_texts: GetRefVText(slot) = As<TTextVector>(value); break;
    default: break;  // links change only through the data group's link operations
  }
}

// Order does not matter: [A,B] equals [B,A]. Trace for a=[A,A], b=[A,B]: the first A claims b[0],
// the second finds b[0] used and b[1] not equal, so the result is false. The search is quadratic
// in the list length.
bool LinkListsEqual(const TLinkVector& a, const TLinkVector& b) {
  if (a.size() != b.size()) return false;
  // Each entry of b may answer for one entry of a only, so [A, A] and [A, B] differ.
  std::vector<bool> used(b.size(), false);
  for (const TLink& link : a) {
    bool found = false;
    for (size_t j = 0; j < b.size(); ++j) {
      if (!used[j] && link.IsEqual(b[j])) {
        used[j] = true;
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

// Returns 0 when equal and -1 otherwise, never a positive value, so it says only whether two
// values differ and gives no order. The const_casts exist because the GetRef accessors take
// non-const slots; nothing is written. Int and float lists use vector ==, which is
// order-sensitive.
int ValuesDiffer(int code, const void* slotIn, const void* otherIn) {
  void* slot = const_cast<void*>(slotIn);
  void* other = const_cast<void*>(otherIn);
  bool equal = false;
  switch (code) {
    case t_bool: equal = GetRefBool(slot) == GetRefBool(other); break;
    case t_int: equal = GetRefInt(slot) == GetRefInt(other); break;
    case t_string: equal = GetRefString(slot).IsEqual(GetRefString(other)); break;
    case t_path: equal = GetRefPath(slot).IsEqual(GetRefPath(other)); break;
    case t_float: equal = GetRefFloat(slot) == GetRefFloat(other); break;  // NaN differs
    case t_rects: equal = VectorsEqual(GetRefVRect(slot), GetRefVRect(other), RectEqual); break;
    case t_sprites: equal = VectorsEqual(GetRefVSprite(slot), GetRefVSprite(other), SpriteEqual); break;
    case t_points: equal = VectorsEqual(GetRefVPoint(slot), GetRefVPoint(other), PointEqual); break;
    case t_strings: equal = VectorsEqual(GetRefVString(slot), GetRefVString(other), StringEqual); break;
    case t_paths: equal = VectorsEqual(GetRefVPath(slot), GetRefVPath(other), StringEqual); break;
    case t_ints: equal = GetRefVInt(slot) == GetRefVInt(other); break;
    case t_floats: equal = GetRefVFloat(slot) == GetRefVFloat(other); break;
    case t_point: equal = GetRefPoint(slot) == GetRefPoint(other); break;
    case t_rect: equal = IsSameRect(GetRefRect(slot), GetRefRect(other)); break;
    case t_sprite: equal = GetRefSprite(slot).IsEqual(GetRefSprite(other)); break;
    case t_link: equal = GetRefLink(slot).IsEqual(GetRefLink(other)); break;
    case t_links: equal = LinkListsEqual(GetRefLinks(slot), GetRefLinks(other)); break;
    default: equal = false; break;  // code 5, text lists and unknown codes always differ
  }
  return equal ? 0 : -1;
}

// Estimates heap bytes held beyond the slot itself: the stored size of strings, the element count
// times the element size for lists, plus stored strings inside sprites, string lists and text
// items. Capacity is not counted; for example, three ints count as 12 bytes. Scalars, point, rect
// and a single link count 0.
int GetValueMemorySize(int code, const void* slotIn) {
  void* slot = const_cast<void*>(slotIn);
  switch (code) {
    case t_string: return static_cast<int>(GetRefString(slot).GetStoredSize());
    case t_path: return static_cast<int>(GetRefPath(slot).GetStoredSize());
    case t_rects: return static_cast<int>(GetRefVRect(slot).size() * sizeof(TRect));
    case t_sprites: {
      int size = 0;
      for (const TSprite& s : GetRefVSprite(slot))
        size += static_cast<int>(s.GetName().GetStoredSize() + s.GetPath().GetStoredSize() + sizeof(TSprite));
      return size;
    }
    case t_points: return static_cast<int>(GetRefVPoint(slot).size() * sizeof(TPoint));
    case t_strings:
    case t_paths: {
      int size = 0;
      for (const TUtf8String& s : (code == t_strings ? GetRefVString(slot) : GetRefVPath(slot)))
        size += static_cast<int>(s.GetStoredSize() + sizeof(TUtf8String));
      return size;
    }
    case t_ints: return static_cast<int>(GetRefVInt(slot).size() * sizeof(int32_t));
    case t_floats: return static_cast<int>(GetRefVFloat(slot).size() * sizeof(float));
    case t_sprite: {
      const TSprite& s = GetRefSprite(slot);
      return static_cast<int>(s.GetName().GetStoredSize() + s.GetPath().GetStoredSize());
    }
    case t_links: return static_cast<int>(GetRefLinks(slot).size() * sizeof(TLink));
    case t_texts: {
      int size = 0;
      for (const TTextItem& t : GetRefVText(slot))
        size += static_cast<int>(t.text.GetStoredSize() + t.sound.GetStoredSize() + sizeof(TTextItem));
      return size;
    }
    default: return 0;
  }
}

// Display text built from the values: a single point prints as "x,y" without the parentheses that
// list items get, link lists put one target name per line, an empty target shows "[empty]", and
// text lists and unknown codes give an empty string.
std::wstring ValueToString(int code, const void* slotIn, const TKestrune* db) {
  void* slot = const_cast<void*>(slotIn);
  switch (code) {
    case t_bool: return GetRefBool(slot) ? L"true" : L"false";
    case t_int: return std::to_wstring(GetRefInt(slot));
    case t_string: return GetRefString(slot).GetString();
    case t_path: return GetRefPath(slot).GetString();
    case t_float: return FromUtf8(FloatToText(GetRefFloat(slot), 6));
    case t_rects: return JoinList(GetRefVRect(slot), L", ", RectListText);
    case t_sprites: return JoinList(GetRefVSprite(slot), L", ", SpriteText);
    case t_points: return JoinList(GetRefVPoint(slot), L", ", PointListText);
    case t_strings: return JoinList(GetRefVString(slot), L", ", StringText);
    case t_paths: return JoinList(GetRefVPath(slot), L", ", StringText);
    case t_ints: return JoinList(GetRefVInt(slot), L", ", IntText);
    case t_floats: return JoinList(GetRefVFloat(slot), L", ", FloatListText);
    case t_point: {
      const TPoint& p = GetRefPoint(slot);
      return FromUtf8(KesFormat("%d,%d", p.x, p.y));
    }
    case t_rect: {
      const TRect& r = GetRefRect(slot);
      return FromUtf8(KesFormat("%d,%d-%d,%d", r.x, r.y, r.Right(), r.Bottom()));
    }
    case t_sprite: return GetRefSprite(slot).ToLuaText();
    case t_link: {
      const TLink& link = GetRefLink(slot);
      if (link.IsLinkAny()) return L"[any]";
      if (link.GetTarget().IsEmpty()) return L"[empty]";
      return LinkTargetName(link, db);
    }
    case t_links: {
      std::wstring out;
      bool first = true;
      for (const TLink& link : GetRefLinks(slot)) {
        if (!first) out += L"\n";
        first = false;
        out += link.GetTarget().IsEmpty() ? std::wstring(L"[empty]") : LinkTargetName(link, db);
      }
      return out;
    }
    default: return std::wstring();
  }
}

// Only bool, int, string, path and float slots are filled; for other codes the slot is left
// untouched. A null begin, or an end before begin, becomes an empty range.
void ParseValueText(const char* begin, const char* end, int code, void* slot) {
  if (!begin || end < begin) end = begin;
  switch (code) {
    case t_bool: GetRefBool(slot) = XMLRangeToBool(begin, end); break;
    case t_int: {
      // As the files have always been read: an optional '-', then every character counts as a
      // digit (its distance from '0'); computed without overflow and wrapped to 32 bits.
      const char* p = begin;
      bool negative = false;
      if (p < end && *p == '-') {
        negative = true;
        ++p;
      }
      uint32_t value = 0;
      // Trace: "-12" skips the '-' and builds 1, then 12, and 0u - 12 wraps to -12 as an int32. A
      // non-digit still counts: "1a" gives 1*10 + ('a' - '0') = 59.
      for (; p < end; ++p) value = value * 10u + static_cast<uint32_t>(static_cast<int>(*p) - '0');
      if (negative) value = 0u - value;
      GetRefInt(slot) = static_cast<int32_t>(value);
      break;
    }
    case t_string: GetRefString(slot).Assign(begin, end); break;
    case t_path: {
      TUtf8String& path = GetRefPath(slot);
      path.Assign(begin, end);
      // Backslashes are turned into forward slashes in the string's own buffer, so "a\b" is stored
      // as "a/b"; an empty path is left as it is.
      if (path.HasText()) {
        char* data = const_cast<char*>(path.GetData());
        for (uint32_t i = 0; i < path.GetSize(); ++i)
          if (data[i] == '\\') data[i] = '/';
      }
      break;
    }
    case t_float: GetRefFloat(slot) = XMLRangeToFloat(begin, end); break;
    default: break;
  }
}

namespace kesdetail {

// Each fallback logs the missing value, resets its function-local static to a default-constructed
// value on every call and returns a reference to it. Anything a caller writes through that
// reference reaches no object and is overwritten by the next fallback call of the same type.
bool& FallbackBool() {
  KES_LOG_MESSAGE("value for %s is NULL", "bool");
  static bool value;
  value = bool();
  return value;
}
int32_t& FallbackInt() {
  KES_LOG_MESSAGE("value for %s is NULL", "int");
  static int32_t value;
  value = int32_t();
  return value;
}
float& FallbackFloat() {
  KES_LOG_MESSAGE("value for %s is NULL", "float");
  static float value;
  value = float();
  return value;
}
TUtf8String& FallbackString() {
  KES_LOG_MESSAGE("value for %s is NULL", "string");
  static TUtf8String value;
  value = TUtf8String();
  return value;
}
TUtf8String& FallbackPath() {
  KES_LOG_MESSAGE("value for %s is NULL", "path");
  static TUtf8String value;
  value = TUtf8String();
  return value;
}
TPoint& FallbackPoint() {
  KES_LOG_MESSAGE("value for %s is NULL", "point");
  static TPoint value;
  value = TPoint();
  return value;
}
TRect& FallbackRect() {
  KES_LOG_MESSAGE("value for %s is NULL", "rect");
  static TRect value;
  value = TRect();
  return value;
}
// Unlike the other fallbacks, the sprite is also given a size of 0 by 0 after being reset.
TSprite& FallbackSprite() {
  KES_LOG_MESSAGE("value for %s is NULL", "sprite");
  static TSprite value;
  value = TSprite();
  value.SetSize(0, 0);
  return value;
}
TLink& FallbackLink() {
  KES_LOG_MESSAGE("value for %s is NULL", "TLink");
  static TLink value;
  value = TLink();
  return value;
}
TLinkVector& FallbackLinks() {
  KES_LOG_MESSAGE("value for %s is NULL", "list");
  static TLinkVector value;
  value = TLinkVector();
  return value;
}
TRectVector& FallbackVRect() {
  KES_LOG_MESSAGE("value for %s is NULL", "list");
  static TRectVector value;
  value = TRectVector();
  return value;
}
TSpriteVector& FallbackVSprite() {
  KES_LOG_MESSAGE("value for %s is NULL", "list");
  static TSpriteVector value;
  value = TSpriteVector();
  return value;
}
TPointVector& FallbackVPoint() {
  KES_LOG_MESSAGE("value for %s is NULL", "list");
  static TPointVector value;
  value = TPointVector();
  return value;
}
TStringVector& FallbackVString() {
  KES_LOG_MESSAGE("value for %s is NULL", "list");
  static TStringVector value;
  value = TStringVector();
  return value;
}
TIntVector& FallbackVInt() {
  KES_LOG_MESSAGE("value for %s is NULL", "list");
  static TIntVector value;
  value = TIntVector();
  return value;
}
TStringVector& FallbackVPath() {
  KES_LOG_MESSAGE("value for %s is NULL", "list");
  static TStringVector value;
  value = TStringVector();
  return value;
}
TFloatVector& FallbackVFloat() {
  KES_LOG_MESSAGE("value for %s is NULL", "list");
  static TFloatVector value;
  value = TFloatVector();
  return value;
}
TTextVector& FallbackVText() {
  KES_LOG_MESSAGE("value for %s is NULL", "list");
  static TTextVector value;
  value = TTextVector();
  return value;
}

}  // namespace kesdetail

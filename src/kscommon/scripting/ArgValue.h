// TArgValue: the typed value that passes between Lua and the engine: the parsed arguments and the
// results of script commands, the arguments and results of hook calls, and values read from or
// written to data fields. A value holds one type code and a payload that it owns; getters never
// convert and give a default for any other type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "baselib/Geometry.h"
#include "baselib/Utf8String.h"
#include "datastruct/DataGroup.h"
#include "datastruct/FieldValue.h"
#include "datastruct/KesObjRef.h"
#include "datastruct/ObjectId.h"
#include "datastruct/Sprite.h"
#include "kscommon/scripting/LuaConvert.h"

struct lua_State;

// The type codes, shared with the argument syntax of the commands.
enum TArgType : int32_t {
  eArgNone = 0,
  eArgBool = 1,
  eArgInt = 2,
  eArgFloat = 3,
  eArgPoint = 4,
  eArgRect = 5,
  eArgString = 6,
  eArgPath = 7,
  eArgSprite = 8,
  eArgObject = 9,
  eArgText = 10,
  eArgInts = 11,
  eArgFloats = 12,
  eArgPoints = 13,
  eArgRects = 14,
  eArgStrings = 15,
  eArgPaths = 16,
  eArgSprites = 17,
  eArgObjects = 18,
  eArgTexts = 19,
  eArgVariant = 20,   // argument syntaxes only: any type
  eArgRawTable = 21,  // argument syntaxes only: the command reads the Lua table itself
};

// The prefix of game-relative paths in script texts; paths are held without it.
inline constexpr wchar_t kKesPathPrefix[] = L"kespath:";

// A list of database objects, each element holding one reference.
using TArgObjectList = std::vector<TKesObjRef>;

class TArgValue {
 public:
  TArgValue() = default;
  // An int value.
  explicit TArgValue(int32_t value) : m_type(eArgInt), m_payload(std::in_place_type<int32_t>, value) {}
  ~TArgValue() = default;
  TArgValue(const TArgValue&) = default;
  TArgValue& operator=(const TArgValue&) = default;
  TArgValue(TArgValue&&) noexcept = default;
  TArgValue& operator=(TArgValue&&) noexcept = default;

  TArgType GetType() const { return m_type; }
  // True when a value of types 6 to 19 holds its payload (always true for types 1 to 5).
  bool HasPayload() const { return !std::holds_alternative<std::monostate>(m_payload); }
  // True when the payload owns nothing (none or types 1 to 5), so that dropping the value needs no
  // destructor.
  bool OwnsNothing() const { return m_payload.index() <= kLastScalarPayload; }

  void Clear() {
    SetScalarPayload<std::monostate>();
    m_type = eArgNone;
  }
  // Clears and sets the type with an empty payload: false, 0, 0.0, (0,0), a zero rectangle, or no
  // payload for types 6 to 19. Any other type leaves the value at type 0.
  void Reset(int type);

  void SetBool(bool value) {
    SetScalarPayload<bool>(value);
    m_type = eArgBool;
  }
  void SetInt(int32_t value) {
    SetScalarPayload<int32_t>(value);
    m_type = eArgInt;
  }
  void SetFloat(double value);
  void SetPoint(const TPoint& value);
  void SetRect(const TRect& value);
  void SetString(const std::wstring& value);
  // Drops a leading "kespath:".
  void SetPath(const std::wstring& value);
  void SetSprite(const TSprite& value);
  void SetObject(const TKesObjRef& value);
  void SetObject(TKestruneObject* value);
  void SetText(const TTextItem& value);
  void SetInts(const TIntVector& values);
  void SetFloats(const TFloatVector& values);
  void SetPoints(const TPointVector& values);
  void SetRects(const TRectVector& values);
  void SetStrings(const TStringVector& values);
  void SetPaths(const TStringVector& values);
  void SetSprites(const TSpriteVector& values);
  void SetObjects(const TArgObjectList& values);
  void SetObjects(const TObjectVector& values);  // retains every element
  void SetTexts(const TTextVector& values);

  // Appenders: the value becomes the list type (from an empty list) unless it already is it.
  void AddInt(int32_t value);
  void AddFloat(float value);
  void AddPoint(const TPoint& value);
  void AddRect(const TRect& value);
  void AddString(const std::wstring& value);
  void AddPath(const std::wstring& value);  // drops "kespath:"
  void AddSprite(const TSprite& value);
  void AddObject(const TKesObjRef& value);  // an empty handle is not appended

  bool GetBool() const {
    const bool* v = Payload<bool>(eArgBool);
    return v && *v;
  }
  int32_t GetInt() const {
    const int32_t* v = Payload<int32_t>(eArgInt);
    return v ? *v : 0;
  }
  float GetFloat() const;  // the stored 64-bit number narrowed to 32 bits
  double GetDouble() const;
  TPoint GetPoint() const;  // (-1,-1) by default
  TRect GetRect() const;
  const std::wstring& GetString() const;
  const std::wstring& GetPath() const;
  const TSprite& GetSprite() const;
  TKesObjRef GetObject() const;
  const TTextItem& GetText() const;  // language -1 by default
  const TIntVector& GetInts() const;
  const TFloatVector& GetFloats() const;
  const TPointVector& GetPoints() const;
  const TRectVector& GetRects() const;
  const TStringVector& GetStrings() const;
  const TStringVector& GetPaths() const;
  const TSpriteVector& GetSprites() const;
  const TArgObjectList& GetObjects() const;
  const TTextVector& GetTexts() const;

  // Conversions: true when converted or the value was none; false leaves the value unchanged.
  // A float becomes an int truncated toward zero (saturated at the 32-bit limits).
  bool ToInt();
  bool ToInts();
  // A string names an object ("(-2,-2)" the any-object, else an object path).
  bool ToObject();
  bool ToObjects();

  // Pushes exactly one value for the types 1 to 7 (a string or path without payload as "") and for
  // the types 8 to 19 with a payload, else nothing. Returns the number of values pushed (0 or 1).
  int PushToLua(lua_State* L) const;
  int PushToLua() const;  // on the engine's state

 private:
  using TPayload = std::variant<std::monostate, bool, int32_t, double, TPoint, TRect, std::wstring, TSprite, TKesObjRef,
                                TTextItem, TIntVector, TFloatVector, TPointVector, TRectVector, TStringVector,
                                TSpriteVector, TArgObjectList, TTextVector>;
  // The payloads up to this index (none, bool, int, float, point, rectangle) own nothing.
  static constexpr size_t kLastScalarPayload = 5;
  template <size_t I>
  static constexpr bool kOwnsNothing = std::is_trivially_destructible_v<std::variant_alternative_t<I, TPayload>>;
  static_assert(kOwnsNothing<0> && kOwnsNothing<1> && kOwnsNothing<2> && kOwnsNothing<3> && kOwnsNothing<4> &&
                kOwnsNothing<kLastScalarPayload>);

  // Replaces the payload by a scalar one. Over a payload that owns nothing the new one is built in
  // its place (nothing to destroy), which spares the variant's generic destruction on the paths
  // every script command takes.
  template <typename T, typename... TArgs>
  void SetScalarPayload(TArgs&&... args) {
    if (m_payload.index() <= kLastScalarPayload)
      std::construct_at(&m_payload, std::in_place_type<T>, std::forward<TArgs>(args)...);
    else
      m_payload.emplace<T>(std::forward<TArgs>(args)...);
  }

  template <typename T>
  const T* Payload(TArgType type) const {
    return m_type == type ? std::get_if<T>(&m_payload) : nullptr;
  }
  template <typename T>
  T& ListPayload(TArgType type);

  TArgType m_type = eArgNone;
  TPayload m_payload;
};

// Lists of argument values as the hook calls take them (the caller owns the values).
using TArgValueList = std::vector<TArgValue*>;

// Object lists between Lua and the engine.
// A table with the `Kestrune.TKestruneTable` metatable holding object k at index k.
void LuaPushObjectVector(lua_State* L, const TArgObjectList& objects);
void LuaPushObjectVector(lua_State* L, const TObjectVector& objects);
// Reads the array at the stack index: object userdata and object paths (strings) are appended
// (retained); a nil element ends the list. False at an element of another type or at a path that
// names no object (the elements read before it stay appended).
bool LuaToObjectVector(lua_State* L, TObjectVector& objects, int index);

// The operations on one value slot of an object's data block, chosen by the field's type code:
// size and alignment, creation, destruction, reset, assignment, comparison, memory size, text
// form and parsing of XML attribute text. There is no value class hierarchy: each operation
// switches on the code. A missing slot (null) is never dereferenced: the typed accessors log and
// hand out a shared fallback instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/Utf8String.h"
#include "datastruct/ObjectId.h"
#include "datastruct/Sprite.h"

class TDataGroup;
class TKestrune;
class TProjectFileWriter;

using TRectVector = std::vector<TRect>;
using TSpriteVector = std::vector<TSprite>;
using TPointVector = std::vector<TPoint>;
using TStringVector = std::vector<TUtf8String>;
using TIntVector = std::vector<int32_t>;
using TFloatVector = std::vector<float>;
using TLinkVector = std::vector<TLink>;
using TTextVector = std::vector<TTextItem>;

// The byte size of a slot; 0 for code 5 and codes outside 0..18.
int GetTypeSize(int code);
// The alignment a slot of the code needs (1 for codes without storage).
int GetTypeAlignment(int code);

// Puts the creation default into fresh storage.
void ConstructValue(int code, void* slot);
// Destroys the value. For links the holder's group keeps the reverse-link index right; owned
// targets are not deleted here.
void DestroyValue(int code, void* slot, TDataGroup* group);
// Puts the reset default into a live slot (links: no index upkeep, no deletion).
void ResetValue(int code, void* slot);
// Copies a value of the same representation into the slot; links are never assigned here.
void AssignValue(int code, void* slot, const void* value);
// 0 when equal, -1 when different. Link lists compare as multisets; text lists always differ.
int ValuesDiffer(int code, const void* slot, const void* other);
// Heap bytes that the value holds outside its slot.
int GetValueMemorySize(int code, const void* slot);
// The text form of a value; the database names link targets.
std::wstring ValueToString(int code, const void* slot, const TKestrune* database);
// Stores an XML attribute text into a slot of a scalar type (codes 0 to 4).
void ParseValueText(const char* begin, const char* end, int code, void* slot);
// Hand a value to the project writer: codes 0 to 4 as an attribute named by the field, codes 6
// to 18 as child elements (ProjectXmlWriting.cpp). Other codes write nothing.
void WriteValueAttribute(TProjectFileWriter* writer, int code, TFieldId field, void* slot);
bool WriteValueElement(TProjectFileWriter* writer, int code, TFieldId field, void* slot);

// Typed access to a slot. A null slot logs "value for ... is NULL" at the message level and
// returns a shared fallback that is reset to its default on every such call.
namespace kesdetail {
bool& FallbackBool();
int32_t& FallbackInt();
float& FallbackFloat();
TUtf8String& FallbackString();
TUtf8String& FallbackPath();
TPoint& FallbackPoint();
TRect& FallbackRect();
TSprite& FallbackSprite();
TLink& FallbackLink();
TLinkVector& FallbackLinks();
TRectVector& FallbackVRect();
TSpriteVector& FallbackVSprite();
TPointVector& FallbackVPoint();
TStringVector& FallbackVString();
TIntVector& FallbackVInt();
TStringVector& FallbackVPath();
TFloatVector& FallbackVFloat();
TTextVector& FallbackVText();
}  // namespace kesdetail

inline bool& GetRefBool(void* slot) { return slot ? *static_cast<bool*>(slot) : kesdetail::FallbackBool(); }
inline int32_t& GetRefInt(void* slot) { return slot ? *static_cast<int32_t*>(slot) : kesdetail::FallbackInt(); }
inline float& GetRefFloat(void* slot) { return slot ? *static_cast<float*>(slot) : kesdetail::FallbackFloat(); }
inline TUtf8String& GetRefString(void* slot) { return slot ? *static_cast<TUtf8String*>(slot) : kesdetail::FallbackString(); }
inline TUtf8String& GetRefPath(void* slot) { return slot ? *static_cast<TUtf8String*>(slot) : kesdetail::FallbackPath(); }
inline TPoint& GetRefPoint(void* slot) { return slot ? *static_cast<TPoint*>(slot) : kesdetail::FallbackPoint(); }
inline TRect& GetRefRect(void* slot) { return slot ? *static_cast<TRect*>(slot) : kesdetail::FallbackRect(); }
inline TSprite& GetRefSprite(void* slot) { return slot ? *static_cast<TSprite*>(slot) : kesdetail::FallbackSprite(); }
inline TLink& GetRefLink(void* slot) { return slot ? *static_cast<TLink*>(slot) : kesdetail::FallbackLink(); }
inline TLinkVector& GetRefLinks(void* slot) { return slot ? *static_cast<TLinkVector*>(slot) : kesdetail::FallbackLinks(); }
inline TRectVector& GetRefVRect(void* slot) { return slot ? *static_cast<TRectVector*>(slot) : kesdetail::FallbackVRect(); }
inline TSpriteVector& GetRefVSprite(void* slot) { return slot ? *static_cast<TSpriteVector*>(slot) : kesdetail::FallbackVSprite(); }
inline TPointVector& GetRefVPoint(void* slot) { return slot ? *static_cast<TPointVector*>(slot) : kesdetail::FallbackVPoint(); }
inline TStringVector& GetRefVString(void* slot) { return slot ? *static_cast<TStringVector*>(slot) : kesdetail::FallbackVString(); }
inline TIntVector& GetRefVInt(void* slot) { return slot ? *static_cast<TIntVector*>(slot) : kesdetail::FallbackVInt(); }
inline TStringVector& GetRefVPath(void* slot) { return slot ? *static_cast<TStringVector*>(slot) : kesdetail::FallbackVPath(); }
inline TFloatVector& GetRefVFloat(void* slot) { return slot ? *static_cast<TFloatVector*>(slot) : kesdetail::FallbackVFloat(); }
inline TTextVector& GetRefVText(void* slot) { return slot ? *static_cast<TTextVector*>(slot) : kesdetail::FallbackVText(); }


// The link-list comparison: equal counts and every link of a found somewhere in b
// (TLink::IsEqual), with each entry of b matched at most once.
bool LinkListsEqual(const TLinkVector& a, const TLinkVector& b);

// The one-pointer handle through which the system holds and uses database objects. It holds one
// reference to one object, or nothing, and forwards the object's typed getters and setters by
// field id; an empty handle answers every getter with a fixed default and every setter with false,
// so reads can be chained without tests. Getters allocate nothing except text and list results.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "datastruct/KestruneObject.h"

class TKesObjRef {
 public:
  TKesObjRef() = default;
  TKesObjRef(const TKesObjRef& other) : m_object(other.m_object) {
    if (m_object) m_object->AddRef();
  }
  TKesObjRef(TKesObjRef&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
  // Holds the object with a new reference.
  TKesObjRef(TKestruneObject& object) : m_object(object.AddRef()) {}
  // As above; null gives an empty handle.
  TKesObjRef(TKestruneObject* object) : m_object(object ? object->AddRef() : nullptr) {}
  ~TKesObjRef() {
    if (m_object) m_object->Release();
  }

  TKesObjRef& operator=(const TKesObjRef& other) {
    SetObject(other.m_object);
    return *this;
  }
  TKesObjRef& operator=(TKesObjRef&& other) noexcept;

  // Holds the given object (new reference taken before the old one is released) or nothing.
  void SetObject(TKestruneObject* object);
  void Reset();
  TKestruneObject* GetObject() const { return m_object; }
  // The held object with one more reference for the caller; null for an empty handle.
  TKestruneObject* NewReference() const { return m_object ? m_object->AddRef() : nullptr; }
  // Deletes the object from the database (removed from its owner) and empties the handle.
  void DeleteObject();

  // Same handle or two empty ones; one empty: false; else TKestruneObject::IsEqual.
  bool operator==(const TKesObjRef& other) const;
  // An empty handle equals any invalid object (and null).
  bool operator==(const TKestruneObject* object) const;
  bool operator!=(const TKesObjRef& other) const { return !(*this == other); }
  bool operator!=(const TKestruneObject* object) const { return !(*this == object); }

  // Identity and place.
  const TObjectId& GetId() const;
  const TUtf8String& GetName() const;
  bool SetName(const TUtf8String& name) { return m_object ? m_object->SetName(name) : false; }
  std::wstring GetFullName(int depth) const { return m_object ? m_object->GetFullName(depth) : std::wstring(); }
  int GetOrder() const { return m_object ? m_object->GetOrder() : -1; }
  TFieldId GetParentFieldId() const { return m_object ? m_object->GetParentFieldId() : -1; }
  TKesObjRef GetParent() const { return TKesObjRef(m_object ? m_object->GetParent() : nullptr); }
  void GetParent(TKesObjRef& out) const { out = GetParent(); }
  TKestrune* GetKestrune() const { return m_object ? m_object->GetKestrune() : nullptr; }
  bool IsAnyObject() const { return m_object ? m_object->IsAnyObject() : false; }
  bool IsInvalid() const { return m_object ? m_object->IsInvalid() : true; }
  bool Move(int kind) { return m_object ? m_object->Move(kind) : false; }
  int GetLastModified() const { return m_object ? m_object->GetLastModified() : -1; }
  void SetLastModified(int stamp) {
    if (m_object) m_object->SetLastModified(stamp);
  }
  void SetLastModifiedNow() {
    if (m_object) m_object->SetLastModifiedNow();
  }
  TFieldType GetFieldType(TFieldId field) const {
    return m_object ? m_object->GetFieldType(field) : static_cast<TFieldType>(-1);
  }
  TTableId GetLinkTargetTable(TFieldId field) const { return m_object ? m_object->GetLinkTargetTable(field) : -2; }
  int GetMemorySize() const { return m_object ? m_object->GetMemorySize() : 0; }

  // Getters.
  bool GetBool(TFieldId field) const { return m_object ? m_object->GetBool(field) : false; }
  int GetInt(TFieldId field) const { return m_object ? m_object->GetInt(field) : -1; }
  float GetFloat(TFieldId field) const { return m_object ? m_object->GetFloat(field) : 0.0f; }
  std::wstring GetString(TFieldId field) const { return m_object ? m_object->GetString(field) : std::wstring(); }
  const TUtf8String& GetRawString(TFieldId field) const;
  std::filesystem::path GetPath(TFieldId field) const {
    return m_object ? m_object->GetPath(field) : std::filesystem::path();
  }
  const TPoint& GetPoint(TFieldId field) const;
  const TRect& GetRect(TFieldId field) const;
  const TSprite& GetSprite(TFieldId field) const;
  int GetIntList(TFieldId field, TIntVector& out) const { return m_object ? m_object->GetIntList(field, out) : 0; }
  int GetFloatList(TFieldId field, TFloatVector& out) const {
    return m_object ? m_object->GetFloatList(field, out) : 0;
  }
  int GetStringList(TFieldId field, TStringVector& out) const {
    return m_object ? m_object->GetStringList(field, out) : 0;
  }
  int GetPathList(TFieldId field, TStringVector& out) const {
    return m_object ? m_object->GetPathList(field, out) : 0;
  }
  int GetPointList(TFieldId field, TPointVector& out) const {
    return m_object ? m_object->GetPointList(field, out) : 0;
  }
  int GetRectList(TFieldId field, TRectVector& out) const { return m_object ? m_object->GetRectList(field, out) : 0; }
  int GetSpriteList(TFieldId field, TSpriteVector& out) const {
    return m_object ? m_object->GetSpriteList(field, out) : 0;
  }
  int GetTextListCopy(TFieldId field, TTextVector& out) const {
    return m_object ? m_object->GetTextListCopy(field, out) : 0;
  }
  int GetTextList(TFieldId field, TTextVector*& out) const {
    return m_object ? m_object->GetTextList(field, out) : 0;
  }
  int GetMaxLinkedOrder(TFieldId field) const { return m_object ? m_object->GetMaxLinkedOrder(field) : 0; }
  int GetListCount(TFieldId field) const { return m_object ? m_object->GetListCount(field) : 0; }

  // Links.
  // A new handle on the link's target: the any-object for a LinkAny link, empty when unset or gone.
  TKesObjRef GetLink(TFieldId field) const { return TKesObjRef(m_object ? m_object->GetLink(field) : nullptr); }
  bool GetLinks(TFieldId field, int sort, TObjectVector& list) const {
    return m_object ? m_object->GetLinks(field, sort, list) : false;
  }
  bool GetSortedLinks(TFieldId field, TObjectVector& list) const {
    return m_object ? m_object->GetSortedLinks(field, list) : false;
  }
  bool FindLinkByName(const std::wstring& name, TFieldId field, TKesObjRef& out) const;
  bool FindLinkByNameNoCase(const std::wstring& name, TFieldId field, TKesObjRef& out) const;
  bool HasLinkTo(TFieldId field, const TKesObjRef& other) const {
    return m_object ? m_object->HasLinkTo(field, other.m_object) : false;
  }
  // The target's id is used; an empty target clears a t_link field and fails on a t_links field.
  bool AddLink(TFieldId field, const TKesObjRef& target, TLinkNotify notify) {
    return m_object ? m_object->AddLink(field, target.GetId(), notify) : false;
  }
  bool RemoveLink(TFieldId field, const TObjectId& target, TLinkNotify notify) {
    return m_object ? m_object->RemoveLink(field, target, notify) : false;
  }
  bool ClearLink(TFieldId field, TLinkNotify notify) { return m_object ? m_object->ClearLink(field, notify) : false; }
  bool SetLinkAny(TFieldId field, TLinkNotify notify) { return m_object ? m_object->SetLinkAny(field, notify) : false; }
  bool SetLinks(TFieldId field, const TObjectVector& list, TLinkNotify notify) {
    return m_object ? m_object->SetLinks(field, list, notify) : false;
  }
  void GetChildObjects(TObjectVector& list) const {
    if (m_object) m_object->GetChildObjects(list);
  }
  void GetReferringObjects(TObjectVector& list, std::vector<TFieldId>& fieldIds) const {
    if (m_object) m_object->GetReferringObjects(list, fieldIds);
  }
  bool GetFieldsLinkingTo(const TKesObjRef& other, std::vector<TFieldId>& fieldIds, std::vector<bool>& isList,
                          std::vector<bool>& owned) const {
    if (!m_object || !other.m_object) return false;
    return m_object->GetFieldsLinkingTo(other.m_object, fieldIds, isList, owned);
  }
  void CopyValuesFrom(const TKesObjRef& other, bool copyName, const std::vector<TFieldId>* fieldIds) {
    if (m_object && other.m_object) m_object->CopyValuesFrom(other.m_object, copyName, fieldIds);
  }

  // Setters; false for an empty handle.
  bool SetBool(TFieldId field, bool value, TWriteMode mode) { return m_object ? m_object->SetBool(field, value, mode) : false; }
  bool SetInt(TFieldId field, int value, TWriteMode mode) { return m_object ? m_object->SetInt(field, value, mode) : false; }
  bool SetFloat(TFieldId field, float value, TWriteMode mode) {
    return m_object ? m_object->SetFloat(field, value, mode) : false;
  }
  bool SetString(TFieldId field, const std::wstring& value, TWriteMode mode) {
    return m_object ? m_object->SetString(field, value, mode) : false;
  }
  bool SetRawString(TFieldId field, const TUtf8String& value, TWriteMode mode) {
    return m_object ? m_object->SetRawString(field, value, mode) : false;
  }
  bool SetPath(TFieldId field, const std::filesystem::path& value, TWriteMode mode) {
    return m_object ? m_object->SetPath(field, value, mode) : false;
  }
  bool SetPoint(TFieldId field, const TPoint& value, TWriteMode mode) {
    return m_object ? m_object->SetPoint(field, value, mode) : false;
  }
  bool SetRect(TFieldId field, const TRect& value, TWriteMode mode) {
    return m_object ? m_object->SetRect(field, value, mode) : false;
  }
  bool SetSprite(TFieldId field, const TSprite& value, TWriteMode mode) {
    return m_object ? m_object->SetSprite(field, value, mode) : false;
  }
  bool SetIntList(TFieldId field, const TIntVector& value, TWriteMode mode) {
    return m_object ? m_object->SetIntList(field, value, mode) : false;
  }
  bool SetFloatList(TFieldId field, const TFloatVector& value, TWriteMode mode) {
    return m_object ? m_object->SetFloatList(field, value, mode) : false;
  }
  bool SetStringList(TFieldId field, const TStringVector& value, TWriteMode mode) {
    return m_object ? m_object->SetStringList(field, value, mode) : false;
  }
  bool SetPathList(TFieldId field, const TStringVector& value, TWriteMode mode) {
    return m_object ? m_object->SetPathList(field, value, mode) : false;
  }
  bool SetPointList(TFieldId field, const TPointVector& value, TWriteMode mode) {
    return m_object ? m_object->SetPointList(field, value, mode) : false;
  }
  bool SetRectList(TFieldId field, const TRectVector& value, TWriteMode mode) {
    return m_object ? m_object->SetRectList(field, value, mode) : false;
  }
  bool SetSpriteList(TFieldId field, const TSpriteVector& value, TWriteMode mode) {
    return m_object ? m_object->SetSpriteList(field, value, mode) : false;
  }
  bool SetTextList(TFieldId field, const TTextVector& value, TWriteMode mode) {
    return m_object ? m_object->SetTextList(field, value, mode) : false;
  }
  // Sets or clears the not-saved flag; nothing for an empty handle or an invalid object.
  void SetNotSaved(bool on) {
    if (m_object && !m_object->IsInvalid()) m_object->GetDataGroup()->SetNotSaved(on);
  }

  void RegisterEventHandler(TEventHandlerInterface* handler, int kind) {
    if (m_object) m_object->RegisterEventHandler(handler, kind);
  }
  void UnregisterEventHandler(TEventHandlerInterface* handler) {
    if (m_object) m_object->UnregisterEventHandler(handler);
  }

 private:
  TKestruneObject* m_object = nullptr;
};

/*
 * Implements the out-of-line parts of the reference-counting handle: move assignment, changing or
 * dropping the held object, deleting it, equality, and the getters that return references. An
 * empty handle's reference getters return shared defaults instead of touching an object. Each
 * change of the held object takes any new reference first and releases the old object last, after
 * the handle already points elsewhere.
 */
#include "datastruct/KesObjRef.h"

namespace {

// The shared id is reassigned on every call, so the returned reference always shows a
// default-constructed id even if an earlier result was altered.
const TObjectId& EmptyId() {
  static TObjectId id;
  id = TObjectId();
  return id;
}

}  // namespace

// Takes over the other handle's reference without changing the count. The old object is released
// only after both handles are updated. A self-move does nothing.
TKesObjRef& TKesObjRef::operator=(TKesObjRef&& other) noexcept {
  if (this != &other) {
    TKestruneObject* old = m_object;
    m_object = other.m_object;
    other.m_object = nullptr;
    if (old) old->Release();
  }
  return *this;
}

void TKesObjRef::SetObject(TKestruneObject* object) {
  // The new reference first: holding the same object again must never drop it to zero.
  if (object) object->AddRef();
  TKestruneObject* old = m_object;
  m_object = object;
  if (old) old->Release();
}

void TKesObjRef::Reset() {
  TKestruneObject* old = m_object;
  m_object = nullptr;
  if (old) old->Release();
}

// The handle is emptied before Delete runs, so it no longer points at the object while that object
// is being deleted. No Release follows.
void TKesObjRef::DeleteObject() {
  TKestruneObject* object = m_object;
  if (!object) return;
  m_object = nullptr;
  object->Delete(true, false);  // consumes the handle's reference
}

// Two handles on different pointers can still compare equal when IsEqual says so. An empty and a
// held handle differ without calling IsEqual.
bool TKesObjRef::operator==(const TKesObjRef& other) const {
  if (this == &other) return true;
  if (!m_object || !other.m_object) return !m_object && !other.m_object;
  return m_object->IsEqual(other.m_object);
}

bool TKesObjRef::operator==(const TKestruneObject* object) const {
  if (!m_object) return !object || object->IsInvalid();
  return m_object->IsEqual(object);
}

const TObjectId& TKesObjRef::GetId() const { return m_object ? m_object->GetId() : EmptyId(); }

const TUtf8String& TKesObjRef::GetName() const { return m_object ? m_object->GetName() : SharedEmptyString(); }

const TUtf8String& TKesObjRef::GetRawString(TFieldId field) const {
  return m_object ? m_object->GetRawString(field) : SharedEmptyString();
}

const TPoint& TKesObjRef::GetPoint(TFieldId field) const { return m_object ? m_object->GetPoint(field) : SharedZeroPoint(); }

const TRect& TKesObjRef::GetRect(TFieldId field) const { return m_object ? m_object->GetRect(field) : SharedZeroRect(); }

const TSprite& TKesObjRef::GetSprite(TFieldId field) const {
  return m_object ? m_object->GetSprite(field) : SharedDefaultSprite();
}

// out changes only on success and then takes a reference of its own through SetObject. On failure
// it keeps what it held.
bool TKesObjRef::FindLinkByName(const std::wstring& name, TFieldId field, TKesObjRef& out) const {
  TKestruneObject* found = m_object ? m_object->FindLinkByName(name, field) : nullptr;
  if (!found) return false;
  out.SetObject(found);
  return true;
}

bool TKesObjRef::FindLinkByNameNoCase(const std::wstring& name, TFieldId field, TKesObjRef& out) const {
  TKestruneObject* found = m_object ? m_object->FindLinkByNameNoCase(name, field) : nullptr;
  if (!found) return false;
  out.SetObject(found);
  return true;
}

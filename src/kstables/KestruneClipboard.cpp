// The project clipboard: copying object trees into a clipboard database, its text form on the
// system clipboard, pasting with new ids, and the stack of deleted trees.
#include "kstables/KestruneClipboard.h"

#include <algorithm>
#include <unordered_set>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "datastruct/ProjectXmlReader.h"
#include "kstables/GameSchema.h"
#include "kstables/KestruneGame.h"
#include "platform/Clipboard.h"

namespace {

// The clipboard root's field that lists the copied top objects (a structural XML name).
constexpr TFieldId kClipboardObjects = 38;

// Keeps the system clipboard open for one copy or paste and closes it on every path.
class TOpenClipboard {
 public:
  TOpenClipboard() : m_clipboard(GetClipboard()), m_open(m_clipboard.Open()) {}
  ~TOpenClipboard() { Close(); }
  TOpenClipboard(const TOpenClipboard&) = delete;
  TOpenClipboard& operator=(const TOpenClipboard&) = delete;
  bool IsOpen() const { return m_open; }
  TClipboard* operator->() { return &m_clipboard; }
  void Close() {
    if (m_open) m_clipboard.Close();
    m_open = false;
  }

 private:
  TClipboard& m_clipboard;
  bool m_open;
};

// Visits the object and everything it owns, depth first, each object before its children, without
// recursion (an owned chain may be as long as a table). visit answers whether to go below it.
template <class TVisit>
void WalkTree(TKestruneObject* top, TVisit visit) {
  TObjectVector pending;  // objects still to visit, the next one last; one reference each
  if (top) pending.push_back(top->AddRef());
  TObjectVector children;
  while (!pending.empty()) {
    TKestruneObject* object = pending.back();
    pending.pop_back();
    if (visit(object)) {
      object->GetChildObjects(children);
      pending.insert(pending.end(), children.rbegin(), children.rend());  // the references move over
      children.clear();
    }
    object->Release();
  }
}

}  // namespace

TKestruneClipboard::TKestruneClipboard() : TKestrune(&GetClipboardTypeGroup(), kGameDataVersion) {
  ReserveTables(kGameTableCount);
  for (const TGameTableInfo& table : GetGameTables())
    AddTable(table.descriptionId, table.tableId, table.identifierName, table.singularName, table.pluralName,
             &table.typeGroup(), table.activeObjectField, table.flag);
  Init();
}

TKestruneClipboard::~TKestruneClipboard() {
  while (!m_deleted.empty()) {
    ReleaseRecord(m_deleted.back());
    m_deleted.pop_back();
  }
}

void TKestruneClipboard::ReleaseRecord(TDeletionRecord& record) {
  ReleaseObjectVector(record.objects);
  record.referrers.clear();
}

// ---- copying ----

void TKestruneClipboard::AddObjects(const TObjectVector& objects) {
  for (TKestruneObject* object : objects) {
    if (!object) continue;
    // An object that is here already came with an earlier object's tree (or twice in the list).
    if (ImportObject(TKesObjRef(object), false).IsInvalid()) continue;
    TObjectVector children;
    object->GetChildObjects(children);
    for (TKestruneObject* child : children) AddObjectTree(child);
    ReleaseObjectVector(children);
  }
  GetGameObject().SetLinks(kClipboardObjects, objects, TLinkNotify::kNotify);
}

void TKestruneClipboard::AddObjectTree(TKestruneObject* object) {
  // Depth first, each object before what it owns; a tree copied already (or an ownership
  // cycle) is not walked again.
  WalkTree(object, [&](TKestruneObject* o) { return !ImportObject(TKesObjRef(o), false).IsInvalid(); });
}

bool TKestruneGame::CopyToClipboard(const TObjectVector& objects) {
  TOpenClipboard clipboard;
  if (!clipboard.IsOpen()) {
    KES_LOG_WARNING("Cannot open the clipboard to copy %d objects", objects.size());
    return false;
  }
  clipboard->Clear();
  bool accepted = false;
  {
    TKestruneClipboard copy;
    copy.AddObjects(objects);
    const std::wstring text = copy.SaveToString();
    // A database that could not be written leaves nothing to paste.
    if (text.empty())
      KES_LOG_ERROR("Cannot write %d copied objects as clipboard text", objects.size());
    else
      accepted = clipboard->SetText(ToUtf8(text));
  }
  clipboard.Close();
  return accepted;
}

// ---- pasting ----

bool TKestruneClipboard::ReadFromText(const std::wstring& text) {
  TXMLProjectReader reader(this);
  if (!reader.ReadXMLDoc(text)) return false;
  SetupParents();
  SortLinks();
  return true;
}

bool TKestruneGame::PasteFromClipboard(const TKesObjRef& owner, TFieldId ownerField, TObjectVector& pasted) {
  TOpenClipboard clipboard;
  if (!clipboard.IsOpen()) {
    KES_LOG_WARNING("Cannot open the clipboard to paste");
    return false;
  }
  if (!clipboard->HasText()) return false;
  std::string text;
  if (!clipboard->GetText(text)) {
    KES_LOG_WARNING("Cannot get the text of the clipboard");
    return false;
  }
  TKestruneClipboard source;
  if (!source.ReadFromText(FromUtf8(text))) return false;
  clipboard.Close();
  return source.PasteInto(*this, owner, ownerField, pasted);
}

bool TKestruneClipboard::PasteInto(TKestrune& target, const TKesObjRef& owner, TFieldId ownerField,
                                   TObjectVector& pasted) {
  TObjectVector tops;
  GetGameObject().GetLinks(kClipboardObjects, 0, tops);
  const TObjectId& ownerId = owner.GetId();
  const TFieldDescriptor* field = FindFieldDescriptor(GetTableTypeGroup(ownerId.GetTable()), ownerField);
  bool ok = field != nullptr;
  if (!ok) {
    KES_LOG_WARNING("Cannot paste: table %d has no field %d", ownerId.GetTable(), ownerField);
  } else if (owner.IsInvalid() || target.FindObjectById(ownerId) != owner.GetObject()) {
    // Pasted objects would have nothing to hang from.
    KES_LOG_WARNING("Cannot paste: the owner (id: %d, table: %d) is not an object of the target database",
                    ownerId.GetIndex(), ownerId.GetTable());
    ok = false;
  }
  for (size_t i = 0; ok && i < tops.size(); ++i)
    if (tops[i]->GetId().GetTable() != field->GetLinkTable()) {
      KES_LOG_WARNING("Cannot paste object '%s' of table %d into field %d, which takes objects of table %d",
                      tops[i]->GetName(), tops[i]->GetId().GetTable(), ownerField, field->GetLinkTable());
      ok = false;
    }
  if (ok) {
    ReleaseObjectVector(pasted);
    target.MarkNewObjects();
    for (TKestruneObject* top : tops) PasteObjectTree(target, top, owner, ownerField, pasted, true);
    target.AttachNewObjects();
  }
  ReleaseObjectVector(tops);
  return ok;
}

void TKestruneClipboard::PasteObjectTree(TKestrune& target, TKestruneObject* object, const TKesObjRef& owner,
                                         TFieldId ownerField, TObjectVector& pasted, bool top) {
  if (!object || object->IsInvalid()) return;
  // Depth first, each object before what it owns, without recursion. A clipboard object is
  // pasted once per tree, so a text whose objects own each other still ends.
  struct TStep {
    TKesObjRef object;  // of this clipboard
    TKesObjRef owner;   // of the target: the given owner, or the copy of the clipboard owner
    TFieldId field;
    bool top;
  };
  std::vector<TStep> steps{{TKesObjRef(object), owner, ownerField, top}};
  std::unordered_set<const TKestruneObject*> pastedHere;
  TObjectVector children;
  while (!steps.empty()) {
    const TStep step = std::move(steps.back());
    steps.pop_back();
    TKestruneObject* source = step.object.GetObject();
    if (!pastedHere.insert(source).second) {
      KES_LOG_WARNING("Clipboard object '%s' (id: %d, table: %d) is owned twice in one tree; pasted once",
                      source->GetName(), source->GetId().GetIndex(), source->GetId().GetTable());
      continue;
    }
    TKestruneObject* copy = step.top ? target.DuplicateObject(source, step.owner.GetId(), step.field)
                                     : target.DuplicateObject(source, TObjectId(), -1);
    // Without a copy the children would have no parent to be mapped to.
    if (!copy) continue;
    if (step.top) pasted.push_back(copy->AddRef());
    const TKesObjRef copyHandle(copy);
    source->GetChildObjects(children);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      steps.push_back({TKesObjRef(*it), copyHandle, (*it)->GetParentFieldId(), false});
    ReleaseObjectVector(children);
  }
}

// ---- deletion records ----

void TKestruneClipboard::PushDeleted(TKestruneObject* object) {
  m_deleted.emplace_back();
  StoreDeletedTree(object);
  // Links inside the tree come back with the objects' own values.
  TDeletionRecord& record = m_deleted.back();
  std::erase_if(record.referrers, [&](const TReferrerRecord& r) {
    return std::any_of(record.objects.begin(), record.objects.end(),
                       [&](const TKestruneObject* o) { return o->GetId() == r.referrer; });
  });
}

void TKestruneClipboard::StoreDeletedTree(TKestruneObject* object) {
  if (m_deleted.empty()) return;
  TDeletionRecord& record = m_deleted.back();
  // Depth first, each object before what it owns; an object stored already is not walked again.
  WalkTree(object, [&](TKestruneObject* o) {
    if (o->IsInvalid() || FindObjectById(o->GetId())) return false;
    TKesObjRef copy = ImportObject(TKesObjRef(o), false);
    if (TKestrune* source = o->GetKestrune()) source->GetReferrers(o->GetId(), record.referrers);
    if (!copy.IsInvalid()) record.objects.push_back(copy.NewReference());
    return true;
  });
}

void TKestruneClipboard::GetLastDeleted(TObjectVector& objects) const {
  if (!m_deleted.empty()) AssignObjectVector(objects, m_deleted.back().objects);
}

void TKestruneClipboard::PopDeleted(const TObjectId& id) {
  if (m_deleted.empty()) return;
  ReleaseRecord(m_deleted.back());
  m_deleted.pop_back();
}

TKesObjRef TKestruneClipboard::RestoreDeleted(TKestrune& target, const TObjectId& topId) {
  if (m_deleted.empty()) return TKesObjRef();
  TDeletionRecord& record = m_deleted.back();
  for (TKestruneObject* stored : record.objects) {
    target.ImportObject(TKesObjRef(stored), stored->GetId() == topId);
    // The copy leaves this database, so that the same tree can be stored again when it is
    // deleted another time (the record keeps it alive until it is released below).
    if (TTable* table = FindTable(stored->GetId().GetTable())) table->RemoveObject(stored);
  }
  for (const TReferrerRecord& r : record.referrers) {
    TKestruneObject* referrer = target.FindObjectById(r.referrer);
    if (referrer && !referrer->IsInvalid() && target.FindObjectById(r.target))
      referrer->AddLink(r.field, r.target, TLinkNotify::kQuiet);
  }
  ReleaseRecord(record);
  m_deleted.pop_back();
  TKesObjRef restored;
  target.GetObjectById(topId, restored, true);
  return restored;
}

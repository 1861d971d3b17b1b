// TKestruneClipboard is a small database with the tables of a game, used for one copy or one
// paste of object trees: it takes the selected objects with everything they own, travels as
// project XML text over the system clipboard, and duplicates its objects under a chosen owner of
// another database with new ids. It also keeps a stack of deleted object trees, with the links
// that other objects held to them, so that a deletion can be undone.
#pragma once

#include <string>
#include <vector>

#include "datastruct/Kestrune.h"

// One deleted object tree: copies of its objects (the top object first), each retained, and
// the non-owning links that objects outside the tree held to objects of the tree.
struct TDeletionRecord {
  TObjectVector objects;
  std::vector<TReferrerRecord> referrers;
};

class TKestruneClipboard : public TKestrune {
 public:
  // The 36 tables of the game database with their type groups, and the clipboard root as game
  // object. Relies on a game database having registered the schema and the XML names before.
  TKestruneClipboard();
  ~TKestruneClipboard() override;

  // The clipboard works with the layout that the game database's registration produced.
  void RegisterTables(int dataVersion) override {}

  // Copies the objects of one source database and everything they own into this database under
  // their own ids, and lists them in the root's ClipboardObjects.
  void AddObjects(const TObjectVector& objects);
  void AddObjectTree(TKestruneObject* object);
  // Fills this database from clipboard text (project XML); false when it cannot be read.
  bool ReadFromText(const std::wstring& text);
  // Duplicates the clipboard's top objects, with everything they own, under the owner's field of
  // the target; the new top objects go to pasted. False, with nothing created, when the owner's
  // table or field is unknown or a top object is of another table than the field takes.
  bool PasteInto(TKestrune& target, const TKesObjRef& owner, TFieldId ownerField, TObjectVector& pasted);
  void PasteObjectTree(TKestrune& target, TKestruneObject* object, const TKesObjRef& owner, TFieldId ownerField,
                       TObjectVector& pasted, bool top);

  // Deletion records. PushDeleted stores the object's tree (before the caller deletes it) as a
  // new record; RestoreDeleted brings the top record back into the target and drops it.
  void PushDeleted(TKestruneObject* object);
  void StoreDeletedTree(TKestruneObject* object);
  // The top record's objects (each retained); the list is not touched when there is none.
  void GetLastDeleted(TObjectVector& objects) const;
  void PopDeleted(const TObjectId& id);
  // The restored top object of the target, or an empty handle (also on an empty stack).
  TKesObjRef RestoreDeleted(TKestrune& target, const TObjectId& topId);
  size_t GetDeletionRecordCount() const { return m_deleted.size(); }

 private:
  static void ReleaseRecord(TDeletionRecord& record);

  std::vector<TDeletionRecord> m_deleted;  // last in, first out: the top record is the last
};

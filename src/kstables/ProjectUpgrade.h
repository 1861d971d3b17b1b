// TProjectUpgrade rewrites a game database read from an older data version so that it means in
// version 178 what it meant in its own: one step per data version in which the project format
// changed, run in rising order when the file's version is below the step's bound, then the
// repairs that run on every load and the final passes. Internal to the game schema; main thread.
#pragma once

#include <vector>

#include "datastruct/KesObjRef.h"
#include "datastruct/KestruneObject.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"

// A list of objects holding one reference each, released when it goes.
class TObjectRefList {
 public:
  TObjectRefList() = default;
  ~TObjectRefList() { ReleaseObjectVector(m_list); }
  TObjectRefList(const TObjectRefList&) = delete;
  TObjectRefList& operator=(const TObjectRefList&) = delete;

  // Every object of a table in index order (or sorted by order).
  void FromTable(const TKestrune& database, TTableId table, bool sortedByOrder = false);
  // The objects a link-list field points at (missing targets skipped), unsorted or by order.
  void FromLinks(const TKesObjRef& holder, TFieldId field, bool sortedByOrder = false);

  TObjectVector& Get() { return m_list; }
  const TObjectVector& Get() const { return m_list; }
  size_t size() const { return m_list.size(); }
  bool empty() const { return m_list.empty(); }
  TKestruneObject* operator[](size_t i) const { return m_list[i]; }
  TObjectVector::const_iterator begin() const { return m_list.begin(); }
  TObjectVector::const_iterator end() const { return m_list.end(); }

 private:
  TObjectVector m_list;
};

// Sets a single link field without notification to what `target` stands for: the any-object
// becomes a LinkAny link, an empty handle clears the field, anything else a non-owning link.
void SetLinkTo(TKesObjRef& holder, TFieldId field, const TKesObjRef& target);

// A float converted to a 32-bit integer by truncation toward zero, clamped to the integer range;
// NaN gives 0.
int TruncateToInt(float value);

class TProjectUpgrade {
 public:
  TProjectUpgrade(TKestruneGame& database, int version);

  // The steps whose bound lies above the version, the repairs and (unless skipChecks) the final
  // passes. False only when the first-character check fails; the version test is the caller's.
  bool Run(bool skipChecks);

  // Steps by bound. Files of version v run every step whose bound is above v.
  void Step100();
  void Step101();
  void Step102();
  void Step103();
  void Step104();
  void Step105();
  void Step106();
  void Step107();
  void Step108();
  void Step109();
  void Step110();
  void Step111();
  void Step112();
  void Step113();
  void Step114();
  void Step115();
  void Step118();
  void Step119();
  void Step121();
  void Step122();
  void Step123();
  void Step124();
  void Step127();
  void Step129();
  void Step131();
  void Step134();
  void Step135();
  void Step137();
  void Step140();
  void Step142();
  void Step144();
  void Step147();
  void Step149();
  void Step152();
  void StepPreallocatedTextures();  // versions 151 to 153 only
  void Step159();
  void Step160();
  void Step163();
  void Step164();
  void Step165();
  void Step167();
  void Step168();
  void Step171();
  void Step173();

  // Run on every load, whatever the version.
  void Repairs();
  // Mirrored animations, minimum pauses and the first-character check; false when it fails.
  bool FinalPasses();

 private:
  // Calls f(handle) for every object of the table, in index order.
  template <typename F>
  void ForEach(TTableId table, F&& f);

  TKestruneGame& m_database;
  int m_version;
  TKesObjRef m_game;
};

template <typename F>
void TProjectUpgrade::ForEach(TTableId table, F&& f) {
  TObjectRefList objects;
  objects.FromTable(m_database, table);
  for (TKestruneObject* object : objects) {
    TKesObjRef handle(object);
    f(handle);
  }
}

// The progress event of the project readers and writers: which step (a text key) and, for
// per-table steps, which table. A receiver handles it synchronously and clones it to keep it.
#pragma once

#include <wx/event.h>

#include <string>

#include "datastruct/ObjectId.h"

// The event type, registered once on first use.
wxEventType GetLoadSaveProgressEventType();

class LoadSaveProgressEvent : public wxEvent {
 public:
  explicit LoadSaveProgressEvent(wxEventType type = GetLoadSaveProgressEventType(), int id = -1);
  LoadSaveProgressEvent(const LoadSaveProgressEvent& other) = default;
  ~LoadSaveProgressEvent() override = default;

  wxEvent* Clone() const override { return new LoadSaveProgressEvent(*this); }

  int GetValue() const { return m_value; }
  const std::wstring& GetKey() const { return m_key; }
  TTableId GetTableId() const { return m_tableId; }
  bool IsPerTable() const { return m_perTable; }

  void SetKey(const std::wstring& key) { m_key = key; }
  // A per-table step ("ProgressLoad%s", "ProgressSave%s"): -1 the game object.
  void SetTable(TTableId tableId) {
    m_tableId = tableId;
    m_perTable = true;
  }

 private:
  int m_value = 0;
  std::wstring m_key;
  TTableId m_tableId = -2;
  bool m_perTable = false;
};

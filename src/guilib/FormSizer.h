// FormSizer: rows of an optional label and a field (or a nested sizer) that flow down a column
// and continue at the top of the next column when the next row would reach the bottom. The
// owner's width is divided equally among the columns; a form always lays out over its owner's
// whole rectangle, inside `margin`, and reports no maximum size.
#pragma once

#include <cstdint>
#include <vector>

#include "guilib/Sizer.h"

class FormSizer : public Sizer {
 public:
  FormSizer() = default;
  // Deletes the nested sizers of its rows (never components: the container owns them).
  ~FormSizer() override;

  void Layout() override;
  void ComputeMaximumSize(bool unbounded) override {}
  bool HasVisibleItems() override { return true; }

  // A row with a field (and an optional label); both become children of the owner. Lays out.
  void AddRow(Component* field, Component* label);
  // A row with a nested sizer (owned from now on) and an optional label. Lays out.
  void AddRow(Sizer* nested, Component* label);
  // Neither lays out.
  void SetMargin(int32_t value) { margin = value; }
  void SetSpacing(int32_t value) { spacing = value; }

  struct Row {
    Component* label = nullptr;
    Component* field = nullptr;
    Sizer* sizer = nullptr;
  };
  const std::vector<Row>& GetRows() const { return rows; }

 private:
  std::vector<Row> rows;
  int32_t margin = 0;
  int32_t spacing = 0;
};

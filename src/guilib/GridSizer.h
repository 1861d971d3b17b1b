// GridSizer: items in numbered columns and rows. Column numbers index the columns directly; row
// numbers only order the rows (the distinct numbers in use, ascending, from top to bottom). A
// column or row whose cells all have a maximum gets the largest of them; the others share what is
// left equally. Every item fills its whole cell. Negative column or row numbers are refused.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "guilib/Sizer.h"

class GridSizer : public Sizer {
 public:
  GridSizer() = default;
  // Deletes the nested sizers in cell order (never components: the container owns them).
  ~GridSizer() override;

  void Layout() override;
  // The sums of the column and row maxima (10000.0 when one of them has none).
  void ComputeMaximumSize(bool unbounded) override;
  bool HasVisibleItems() override;

  // A component in a cell; it becomes a child of the owner. Lays out. A negative row or column is
  // logged and the component gets no cell (the owner still takes it, so it is freed).
  void Add(Component* component, int32_t row, int32_t column, int32_t extra);
  // A nested sizer (owned from now on) in a cell. Lays out. Refused like Add for negative numbers.
  void AddSizer(Sizer* nested, int32_t row, int32_t column, int32_t extra);

  struct Cell {
    int32_t column = 0;
    int32_t row = 0;
    int32_t extra = 0;
    Component* component = nullptr;
    Sizer* sizer = nullptr;
  };
  const std::vector<Cell>& GetCells() const { return cells; }

  // Columns and rows of the visible cells: the column count, and each row number in use with its
  // position from the top (tests and layout).
  struct Table {
    int columnCount = 1;
    std::map<int32_t, int> rowPositions;
    int RowCount() const { return rowPositions.empty() ? 1 : static_cast<int>(rowPositions.size()); }
  };
  Table CollectTable();

 private:
  bool IsVisible(Cell& cell);
  void ComputeMaxima(const Table& table, std::vector<int>& columnMax, std::vector<int>& rowMax);

  std::vector<Cell> cells;
  std::vector<Sizer*> refused;  // nested sizers of refused cells, owned, never placed
};

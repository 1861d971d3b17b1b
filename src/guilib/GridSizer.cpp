/*
 * Lays out a grid afresh on every call. CollectTable refreshes the maximum size of each visible
 * item and builds the table: the column count, plus each row number in use mapped to a dense
 * position. ComputeMaxima takes the largest maximum of each column and row. ShareOut and Edges
 * turn those maxima into pixel edges within the sizer's inner area, and each visible cell is given
 * the rectangle between its edges. Refused nested sizers are only kept so the destructor can free
 * them.
 */
#include "guilib/GridSizer.h"

#include <algorithm>

#include "baselib/Log.h"
#include "guilib/Container.h"

GridSizer::~GridSizer() {
  for (Cell& cell : cells) delete cell.sizer;
  cells.clear();
  for (Sizer* s : refused) delete s;
  refused.clear();
}

void GridSizer::Add(Component* component, int32_t row, int32_t column, int32_t extra) {
  if (!component) return;
  if (row < 0 || column < 0) {
    KES_LOG_ERROR("Refused a grid cell at row %d, column %d: row and column must not be negative", row, column);
    // The owner still adopts the refused component so that it is deleted with the container; it
    // has no cell and is never placed.
    if (owner) owner->AddChild(component);
    return;
  }
  cells.push_back({column, row, extra, component, nullptr});
  if (owner) owner->AddChild(component);
  Layout();
}

void GridSizer::AddSizer(Sizer* nested, int32_t row, int32_t column, int32_t extra) {
  if (!nested) return;
  // Owner and parent are set before the check, so even a refused sizer refers to the owner.
  nested->owner = owner;
  nested->parentSizer = this;
  if (row < 0 || column < 0) {
    KES_LOG_ERROR("Refused a nested sizer at row %d, column %d: row and column must not be negative", row, column);
    refused.push_back(nested);
    return;
  }
  cells.push_back({column, row, extra, nullptr, nested});
  Layout();
}

bool GridSizer::IsVisible(Cell& cell) {
  return cell.component ? cell.component->visible : cell.sizer->HasVisibleItems();
}

bool GridSizer::HasVisibleItems() {
  for (Cell& cell : cells) {
    if (IsVisible(cell)) return true;
  }
  return false;
}

GridSizer::Table GridSizer::CollectTable() {
  Table table;
  // Updating the maxima here matters: ComputeMaxima reads maxWidth and maxHeight and must run
  // after this. For example, with rows 2 and 7 and columns 0 and 3 in use, rows 2 and 7 take
  // positions 0 and 1 and there are 4 columns; an empty grid has one column and one row.
  for (Cell& cell : cells) {
    if (cell.component) {
      if (!cell.component->visible) continue;
      cell.component->UpdateMaximumSize();
    } else {
      if (!cell.sizer->HasVisibleItems()) continue;
      cell.sizer->ComputeMaximumSize(false);
    }
    table.columnCount = std::max(table.columnCount, cell.column + 1);
    table.rowPositions.emplace(cell.row, 0);
  }
  int position = 0;
  // std::map visits keys in ascending order, so positions follow the row numbers.
  for (auto& entry : table.rowPositions) entry.second = position++;
  return table;
}

void GridSizer::ComputeMaxima(const Table& table, std::vector<int>& columnMax, std::vector<int>& rowMax) {
  columnMax.assign(static_cast<size_t>(table.columnCount), 0);
  rowMax.assign(static_cast<size_t>(table.RowCount()), 0);
  for (Cell& cell : cells) {
    float cellMaxWidth = 0.0f, cellMaxHeight = 0.0f;
    if (cell.sizer) {
      if (!cell.sizer->HasVisibleItems()) continue;
      cellMaxWidth = cell.sizer->maxWidth;
      cellMaxHeight = cell.sizer->maxHeight;
    } else {
      if (!cell.component->visible) continue;
      cellMaxWidth = cell.component->maxWidth;
      cellMaxHeight = cell.component->maxHeight;
    }
    auto rowIt = table.rowPositions.find(cell.row);
    if (rowIt == table.rowPositions.end()) continue;  // became visible after the collection
    if (cell.column >= table.columnCount) continue;
    // Maxima are truncated to int; a line with no visible cell keeps 0.
    int& r = rowMax[static_cast<size_t>(rowIt->second)];
    r = std::max(r, static_cast<int>(cellMaxHeight));
    int& c = columnMax[static_cast<size_t>(cell.column)];
    c = std::max(c, static_cast<int>(cellMaxWidth));
  }
}

namespace {

float SumOfMaxima(const std::vector<int>& maxima) {
  float sum = 0.0f;
  for (int m : maxima) {
    // Only an exact 10000 (a truncated kNoMaximum) counts as no maximum, and it makes the whole
    // sum 10000; for example, {100, 10000} gives 10000.
    if (m == 10000) return 10000.0f;
    sum += static_cast<float>(m);
  }
  return sum;
}

// Fixed sizes for lines with a maximum, an equal share of what is left for the others.
std::vector<int> ShareOut(const std::vector<int>& maxima, int available) {
  // Lines with a maximum of 0 or 10000 share what is left; integer division drops the remainder.
  // For example, {100, 10000, 0} over 400 gives {100, 150, 150}.
  std::vector<int> sizes(maxima.size(), 0);
  int flexible = 0;
  for (size_t i = 0; i < maxima.size(); ++i) {
    int size = maxima[i] == 10000 ? 0 : maxima[i];
    sizes[i] = size;
    available -= size;
    if (size == 0) ++flexible;
  }
  int share = available / (flexible != 0 ? flexible : 1);
  for (int& size : sizes) {
    if (size == 0) size = share;
  }
  return sizes;
}

std::vector<int> Edges(const std::vector<int>& sizes) {
  // Running sums, so line i spans edges[i] to edges[i+1]; for example, {100, 150, 150} gives {0,
  // 100, 250, 400}.
  std::vector<int> edges(sizes.size() + 1, 0);
  for (size_t i = 0; i < sizes.size(); ++i) edges[i + 1] = edges[i] + sizes[i];
  return edges;
}

}  // namespace

void GridSizer::ComputeMaximumSize(bool unbounded) {
  Table table = CollectTable();
  std::vector<int> columnMax, rowMax;
  ComputeMaxima(table, columnMax, rowMax);
  maxWidth = SumOfMaxima(columnMax);
  maxHeight = SumOfMaxima(rowMax);
}

void GridSizer::Layout() {
  Table table = CollectTable();
  InnerArea inner = ComputeInnerArea();
  std::vector<int> columnMax, rowMax;
  ComputeMaxima(table, columnMax, rowMax);
  std::vector<int> columnEdges = Edges(ShareOut(columnMax, inner.width));
  std::vector<int> rowEdges = Edges(ShareOut(rowMax, inner.height));

  for (size_t i = 0; i < cells.size(); ++i) {
    Cell& cell = cells[i];
    if (!IsVisible(cell)) continue;
    auto rowIt = table.rowPositions.find(cell.row);
    if (rowIt == table.rowPositions.end() || cell.column >= table.columnCount) continue;
    size_t c = static_cast<size_t>(cell.column);
    size_t r = static_cast<size_t>(rowIt->second);
    // Edges are relative, so the inner area's corner is added.
    int cellX = inner.left + columnEdges[c];
    int cellWidth = columnEdges[c + 1] - columnEdges[c];
    int cellY = inner.top + rowEdges[r];
    int cellHeight = rowEdges[r + 1] - rowEdges[r];
    if (cell.sizer) {
      cell.sizer->area = {cellX, cellY, cellWidth, cellHeight};
      cell.sizer->Layout();
    } else {
      Component* component = cell.component;
      component->x = static_cast<float>(cellX);
      component->y = static_cast<float>(cellY);
      component->width = static_cast<float>(cellWidth);
      component->height = static_cast<float>(cellHeight);
      // Lets a container cell lay out its own children inside the new rectangle.
      component->Layout();
    }
  }
}

/*
 * Places a form's rows inside the owner's rectangle in two passes. The first pass measures the
 * visible rows into a total height, which gives the number of columns. The second pass places the
 * rows top to bottom and starts a new column when a row would not fit. Components get their
 * rectangle directly and then lay out; nested sizers share the owner and get an area.
 */
#include "guilib/FormSizer.h"

#include <cmath>

#include "guilib/Container.h"

FormSizer::~FormSizer() {
  for (Row& row : rows) delete row.sizer;
  rows.clear();
}

void FormSizer::AddRow(Component* field, Component* label) {
  if (!field) return;
  rows.push_back({label, field, nullptr});
  // The owner adopts the field and label only when the sizer already has an owner at the time the
  // row is added.
  if (owner) {
    owner->AddChild(field);
    if (label) owner->AddChild(label);
  }
  Layout();
}

void FormSizer::AddRow(Sizer* nested, Component* label) {
  if (!nested) return;
  rows.push_back({label, nullptr, nested});
  nested->owner = owner;
  nested->parentSizer = this;
  if (owner && label) owner->AddChild(label);
  Layout();
}

void FormSizer::Layout() {
  // Without an owner or a size, rows are only stored; the first layout after a size is set places
  // them.
  if (!owner || owner->width == 0.0f || owner->height == 0.0f) return;
  // Children lie in the owner's coordinates: the form starts at (margin, margin).
  const int left = margin;
  const int top = margin;
  const float availableWidth = owner->width - 2.0f * static_cast<float>(margin);
  const float availableHeight = owner->height - 2.0f * static_cast<float>(margin);
  if (!(availableWidth > 0.0f) || !(availableHeight > 0.0f)) return;

  // Measure the rows.
  int total = 1;
  // Total starts at 1 and grows by spacing plus the maximum height for each visible row. For
  // example, spacing 4 and rows of 20 and 30 give 1 + 24 + 34 = 59.
  for (Row& row : rows) {
    if (row.field) {
      if (!row.field->visible) continue;
      row.field->UpdateMaximumSize();
      total = static_cast<int>(static_cast<float>(spacing) + row.field->maxHeight + static_cast<float>(total));
    } else {
      if (!row.sizer->HasVisibleItems()) continue;
      row.sizer->ComputeMaximumSize(false);
      total = static_cast<int>(static_cast<float>(spacing) + row.sizer->maxHeight + static_cast<float>(total));
    }
    if (row.label) row.label->UpdateMaximumSize();
  }

  // With a total of 59, an owner height of 50 and margin 5, availableHeight is 40 and the form
  // needs ceil(1.475) = 2 columns. An owner width of 210 then gives columns 100 wide.
  const int columns = static_cast<int>(std::ceil(static_cast<double>(static_cast<float>(total) / availableHeight)));
  if (columns <= 0) return;
  const int columnWidth = static_cast<int>(availableWidth / static_cast<float>(columns));

  // Place the rows.
  int x = left;
  int y = top;
  for (Row& row : rows) {
    if (row.field ? !row.field->visible : !row.sizer->HasVisibleItems()) continue;
    const int h = static_cast<int>(row.field ? row.field->maxHeight : row.sizer->maxHeight);
    // Next column when the row's bottom, counted from the owner's top (the margin included), reaches
    // the available height, the first row too.
    if (static_cast<float>(y + h) >= availableHeight) {
      // With margin 5 and 40 available, a 20-high row at y = 5 stays (25 < 40) and y becomes 29; a
      // 30-high row next gives 59 >= 40, so it moves to x + 100, y = 5.
      x += columnWidth;
      y = top;
    }
    float labelWidth = 0.0f;
    if (row.label) {
      Component* label = row.label;
      label->x = static_cast<float>(x);
      label->width = label->maxWidth;
      // Centres the label on the row: y + h / 2 (integer division) minus half the label's height.
      label->y = static_cast<float>(y + h / 2) - 0.5f * label->maxHeight;
      label->height = label->maxHeight;
      labelWidth = label->width;
    }
    // The field follows the label and a spacing, and 20 pixels stay free at each column's right.
    // For example, columnWidth 100, label 30 and spacing 4 give a field at x + 34 that is 46 wide.
    float fieldX = row.label ? labelWidth + static_cast<float>(x) + static_cast<float>(spacing) : static_cast<float>(x);
    float fieldWidth = row.label ? static_cast<float>(columnWidth - 20) - labelWidth - static_cast<float>(spacing)
                                 : static_cast<float>(columnWidth - 20);
    if (row.field) {
      row.field->x = fieldX;
      row.field->y = static_cast<float>(y);
      row.field->width = fieldWidth;
      row.field->height = static_cast<float>(h);
      y += h + spacing;
      row.field->Layout();
    } else {
      // The nested sizer's area is in the owner's coordinates, truncated to integers.
      row.sizer->area.x = static_cast<int32_t>(fieldX);
      row.sizer->area.y = y;
      row.sizer->area.width = static_cast<int32_t>(fieldWidth);
      row.sizer->area.height = h;
      y += h + spacing;
      row.sizer->Layout();
    }
  }
}

/*
 * A sizer places components and nested sizers inside an inner area: the owner's size at the top
 * level, or else the area its parent sizer assigned. On each Layout, AlignSizer refreshes the item
 * maxima and keeps the visible items in order and index order. It fixes the items whose maximum
 * along the axis is below the equal share and splits the rest equally. Then it lays out each item
 * in turn, so nested sizers recurse into the areas just assigned.
 */
#include "guilib/Sizer.h"

#include <algorithm>

#include "guilib/Container.h"

Sizer::InnerArea Sizer::ComputeInnerArea() const {
  InnerArea inner;
  if (!parentSizer) {
    float ownerWidth = owner ? owner->width : 0.0f;
    float ownerHeight = owner ? owner->height : 0.0f;
    // The right and bottom offsets are added, so they shrink the area when negative: an owner
    // width of 200 with edgeLeft 5 and edgeRight -5 gives left 5 and width 190. At the top level,
    // left and top are the offsets alone, in the owner's coordinates.
    inner.width = static_cast<int>(ownerWidth + edgeRight - edgeLeft);
    inner.height = static_cast<int>(ownerHeight + edgeBottom - edgeTop);
    inner.left = static_cast<int>(edgeLeft);
    inner.top = static_cast<int>(edgeTop);
  } else {
    inner.width = static_cast<int>(static_cast<float>(area.width) + edgeRight - edgeLeft);
    inner.height = static_cast<int>(static_cast<float>(area.height) + edgeBottom - edgeTop);
    inner.left = static_cast<int>(static_cast<float>(area.x) + edgeLeft);
    inner.top = static_cast<int>(static_cast<float>(area.y) + edgeTop);
  }
  return inner;
}

AlignSizer::~AlignSizer() {
  for (Item& item : items) delete item.sizer;
  items.clear();
}

void AlignSizer::Add(Component* component, int32_t index, int32_t order) {
  if (!component) return;
  items.push_back({component, nullptr, index, order});
  // Without an owner the component is still kept as an item, but it does not become a child.
  if (owner) owner->AddChild(component);
  Layout();
}

void AlignSizer::AddSizer(Sizer* nested, int32_t index, int32_t order) {
  if (!nested) return;
  // The nested sizer now places into the same owner's children and takes its inner area from area,
  // which this sizer's Layout assigns.
  nested->owner = owner;
  nested->parentSizer = this;
  items.push_back({nullptr, nested, index, order});
  Layout();
}

bool AlignSizer::HasVisibleItems() {
  for (Item& item : items) {
    if (item.component ? item.component->visible : item.sizer->HasVisibleItems()) return true;
  }
  return false;
}

void AlignSizer::ComputeMaximumSize(bool unbounded) {
  maxWidth = -1.0f;
  maxHeight = -1.0f;
  // When unbounded, both stay -1 and so become 10000 below. Otherwise maxHeight is the largest
  // item maximum, so 40 and 60 give 60, and an unbounded item stops the scan at 10000.
  if (!unbounded) {
    maxWidth = 10000.0f;
    for (Item& item : items) {
      if (item.component) {
        // Judged by the maximum it held before this call, then refreshed.
        if (item.component->maxHeight == 10000.0f) {
          maxHeight = 10000.0f;
          break;
        }
        item.component->UpdateMaximumSize();
        maxHeight = std::max(maxHeight, item.component->maxHeight);
      } else {
        if (item.sizer->maxHeight == 10000.0f) {
          maxHeight = 10000.0f;
          break;
        }
        item.sizer->ComputeMaximumSize(false);
        maxHeight = std::max(maxHeight, item.sizer->maxHeight);
      }
    }
  }
  if (maxWidth == -1.0f) maxWidth = 10000.0f;
  if (maxHeight == -1.0f) maxHeight = 10000.0f;
}

void AlignSizer::Layout() {
  // 1. The visible items, every component refreshed first.
  std::vector<Item> kept;
  kept.reserve(items.size());
  for (Item& item : items) {
    if (item.component) {
      item.component->UpdateMaximumSize();
      if (item.component->visible) kept.push_back(item);
    } else {
      // vertical is passed as unbounded, so in a vertical sizer a nested AlignSizer reports 10000
      // for both sizes and always takes a share.
      item.sizer->ComputeMaximumSize(vertical);
      if (item.sizer->HasVisibleItems()) kept.push_back(item);
    }
  }
  // 2. By order, then by index.
  std::stable_sort(kept.begin(), kept.end(), [](const Item& a, const Item& b) {
    // The sort is stable, so items with equal order and index keep the order they were added in.
    if (a.order != b.order) return a.order < b.order;
    return a.index < b.index;
  });
  // 3. The inner area.
  InnerArea inner = ComputeInnerArea();
  int available = vertical ? inner.height : inner.width;

  // 4. Fix the items whose maximum is below the share, until a whole scan fixes nothing.
  size_t n = kept.size();
  std::vector<bool> fixed(n, false);
  std::vector<int> fixedSize(n, 0);
  int flexible = static_cast<int>(n);
  int remaining = available;
  auto maxAlongAxis = [this](const Item& item) {
    if (item.component) return vertical ? item.component->maxHeight : item.component->maxWidth;
    return vertical ? item.sizer->maxHeight : item.sizer->maxWidth;
  };
  bool fixedOne = true;
  while (fixedOne) {
    fixedOne = false;
    // The share is an integer. An available 300 with maxima 50, 10000 and 10000 gives a share of
    // 100 and fixes the first item at 50; then 250 / 2 = 125, and the next scan fixes nothing. A
    // remainder of the division stays unused, so 301 leaves 1 pixel.
    int share = flexible != 0 ? remaining / flexible : remaining;
    for (size_t i = 0; i < n; ++i) {
      if (fixed[i]) continue;
      float maximum = maxAlongAxis(kept[i]);
      // An item is fixed only when its maximum is strictly below the share, and a maximum of 10000
      // never fixes it.
      if (static_cast<float>(share) > maximum && maximum != 10000.0f) {
        fixed[i] = true;
        // The offset advances by this truncated size, while a component gets the float maximum.
        fixedSize[i] = static_cast<int>(maximum);
        remaining -= fixedSize[i];
        --flexible;
        if (kept[i].component) {
          if (vertical)
            kept[i].component->height = maximum;
          else
            kept[i].component->width = maximum;
        } else if (vertical) {
          kept[i].sizer->area.height = fixedSize[i];
        } else {
          kept[i].sizer->area.width = fixedSize[i];
        }
        fixedOne = true;
        break;  // share again with the new remainder
      }
    }
  }
  int share = flexible != 0 ? remaining / flexible : 0;

  // 5. Place the items one after another along the axis.
  int offset = 0;
  for (size_t i = 0; i < n; ++i) {
    // Across the axis, each item starts at the inner edge and spans the whole inner size.
    int posX = vertical ? inner.left : inner.left + offset;
    int posY = vertical ? inner.top + offset : inner.top;
    if (Component* c = kept[i].component) {
      c->x = static_cast<float>(posX);
      c->y = static_cast<float>(posY);
      if (vertical) {
        c->width = static_cast<float>(inner.width);
        if (!fixed[i]) c->height = static_cast<float>(share);
      } else {
        c->height = static_cast<float>(inner.height);
        if (!fixed[i]) c->width = static_cast<float>(share);
      }
    } else {
      Sizer* s = kept[i].sizer;
      s->area.x = posX;
      s->area.y = posY;
      if (vertical) {
        s->area.width = inner.width;
        if (!fixed[i]) s->area.height = share;
      } else {
        s->area.height = inner.height;
        if (!fixed[i]) s->area.width = share;
      }
    }
    // Items follow one another from the inner edge: in the example above, at 0, 50 and 175.
    offset += fixed[i] ? fixedSize[i] : share;
    // Each item lays out only after it got its place, so a nested sizer uses the area just set.
    if (kept[i].component)
      kept[i].component->Layout();
    else
      kept[i].sizer->Layout();
  }
}

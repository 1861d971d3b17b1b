// Sizers place the children of one container. Sizer is the abstract base: the owner container,
// an optional parent sizer (a nested sizer lays out inside the `area` its parent gives it), the
// four edge offsets of the inner area and the last computed maximum size (10000.0 = none).
// AlignSizer puts its items in one row or one column, fixing the items whose maximum is smaller
// than their share and sharing the rest equally among the others.
#pragma once

#include <cstdint>
#include <vector>

class Component;
class Container;

class Sizer {
 public:
  Sizer(Container* owner_ = nullptr, Sizer* parentSizer_ = nullptr) : owner(owner_), parentSizer(parentSizer_) {}
  virtual ~Sizer() = default;
  Sizer(const Sizer&) = delete;
  Sizer& operator=(const Sizer&) = delete;

  // Places every visible item inside the inner area.
  virtual void Layout() = 0;
  // Recomputes maxWidth and maxHeight from the items.
  virtual void ComputeMaximumSize(bool unbounded) = 0;
  // True when at least one item is visible.
  virtual bool HasVisibleItems() = 0;

  struct Area {
    int32_t x = 0, y = 0, width = 0, height = 0;
  };
  struct InnerArea {
    int left = 0, top = 0, width = 0, height = 0;
  };
  // The rectangle items are placed in: the owner's whole size without a parent sizer, else
  // `area`, each edge moved by its offset.
  InnerArea ComputeInnerArea() const;

  Container* owner = nullptr;    // not owned
  Sizer* parentSizer = nullptr;  // not owned
  Area area;                     // given by a parent sizer, in the owner's coordinates
  float edgeLeft = 0.0f, edgeTop = 0.0f, edgeRight = 0.0f, edgeBottom = 0.0f;
  float maxWidth = 10000.0f, maxHeight = 10000.0f;
};

class AlignSizer : public Sizer {
 public:
  explicit AlignSizer(bool vertical_) : vertical(vertical_) {}
  // Deletes the nested sizers in item order.
  ~AlignSizer() override;

  void Layout() override;
  // maxWidth is always 10000.0; maxHeight the largest maximum height of the items.
  void ComputeMaximumSize(bool unbounded) override;
  bool HasVisibleItems() override;

  // Adds a component (it becomes a child of the owner) and lays out. Items are ordered by
  // `order`, then by `index`. The sizer needs its owner first.
  void Add(Component* component, int32_t index, int32_t order);
  // Adds a nested sizer (owned from now on) and lays out; the owner's children do not change.
  void AddSizer(Sizer* nested, int32_t index, int32_t order);

  struct Item {
    Component* component = nullptr;  // owned by the container
    Sizer* sizer = nullptr;          // owned by this sizer
    int32_t index = 0;
    int32_t order = 0;
  };
  const std::vector<Item>& GetItems() const { return items; }
  bool IsVertical() const { return vertical; }

 private:
  std::vector<Item> items;
  bool vertical = false;
};

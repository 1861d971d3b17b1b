// FormSizer: rows of labels and fields flowing into columns inside the owner's margin.
#include <gtest/gtest.h>

#include "guilib/Container.h"
#include "guilib/FormSizer.h"
#include "tests/guilib/GuiTestSupport.h"

namespace {

// A heap-allocated component with only a maximum size. AddRow makes it a child of the owner, which
// then owns it.
Component* Sized(float maxW, float maxH) {
  auto* c = new Component;
  c->maxWidth = maxW;
  c->maxHeight = maxH;
  return c;
}

void ExpectPlaced(const Component* c, float x, float y, float w, float h, const std::string& what) {
  EXPECT_FLOAT_EQ(c->x, x) << what;
  EXPECT_FLOAT_EQ(c->y, y) << what;
  EXPECT_FLOAT_EQ(c->width, w) << what;
  EXPECT_FLOAT_EQ(c->height, h) << what;
}

struct Form {
  Container owner;
  // Handed to the owner by SetSizer, and the owner deletes it.
  FormSizer* sizer = new FormSizer;
  std::vector<Component*> labels, fields;
  Form(float w, float h, int margin, int spacing) {
    owner.SetBounds(Rect(300, 200, w, h));  // the owner's own position plays no part
    owner.SetSizer(sizer);
    sizer->SetMargin(margin);
    sizer->SetSpacing(spacing);
  }
  void AddRows(int count, float labelW, float labelH, float fieldH) {
    for (int i = 0; i < count; ++i) {
      labels.push_back(Sized(labelW, labelH));
      fields.push_back(Sized(kNoMaximum, fieldH));
      // Positions are checked right after AddRow, with no Layout call.
      sizer->AddRow(fields.back(), labels.back());
    }
  }
};

}  // namespace

TEST(FormSizerTest, RowsFlowIntoColumnsFromTheMargin) {
  Form form(400, 100, 5, 4);
  form.AddRows(4, 50, 10, 20);
  EXPECT_EQ(form.owner.GetChildren().size(), 8u);
  EXPECT_EQ(form.fields[0]->GetParent(), &form.owner);
  EXPECT_EQ(form.labels[0]->GetParent(), &form.owner);
  // 390 x 90 available, total 1 + 4 * 24 = 97: two columns of 195.
  ExpectPlaced(form.labels[0], 5, 10, 50, 10, "row 1 label");
  // The row height is the field's 20, so the label is centred on it at 5 + 10 - 5 = 10. The field
  // starts after the label and spacing at 5 + 50 + 4 = 59, and its width is the column less 20,
  // the label and the spacing: 195 - 20 - 50 - 4 = 121.
  ExpectPlaced(form.fields[0], 59, 5, 121, 20, "row 1 field");
  EXPECT_FLOAT_EQ(form.fields[1]->y, 29);
  EXPECT_FLOAT_EQ(form.fields[2]->y, 53);
  // Row 4 would span 77 to 97, which reaches the available 90, so it starts the second column at 5
  // + 195 = 200, back at the top margin.
  ExpectPlaced(form.labels[3], 200, 10, 50, 10, "row 4 label");
  ExpectPlaced(form.fields[3], 254, 5, 121, 20, "row 4 field");
}

TEST(FormSizerTest, OneColumnWithoutLabelsAndLabelsTallerThanTheRow) {
  Form form(300, 200, 0, 6);
  Component* plain = Sized(kNoMaximum, 30);
  form.sizer->AddRow(plain, nullptr);
  Component* tallLabel = Sized(40, 50);
  Component* field = Sized(kNoMaximum, 20);
  form.sizer->AddRow(field, tallLabel);
  ExpectPlaced(plain, 0, 0, 280, 30, "no label: the column width less 20");
  ExpectPlaced(field, 46, 36, 300 - 20 - 40 - 6, 20, "field");
  ExpectPlaced(tallLabel, 0, 36 + 10 - 25, 40, 50, "the label is centred on the row, above its top");
}

TEST(FormSizerTest, AnInvisibleFieldRemovesItsWholeRow) {
  Form form(300, 200, 2, 3);
  form.AddRows(3, 20, 10, 10);
  // A marker value: a label that gets placed gets a new x.
  form.labels[1]->x = -1;
  form.fields[1]->Hide();
  // Laid out again after hiding, so the third row follows the first: 2 + 10 + 3 = 15.
  form.owner.Layout();
  EXPECT_FLOAT_EQ(form.fields[0]->y, 2);
  EXPECT_FLOAT_EQ(form.fields[2]->y, 15) << "the second row takes no space";
  EXPECT_FLOAT_EQ(form.labels[1]->x, -1) << "its label is not placed";
}

TEST(FormSizerTest, ARowAsTallAsTheFormStartsTheNextColumn) {
  Form form(200, 50, 0, 0);
  Component* tall = Sized(kNoMaximum, 50);
  form.sizer->AddRow(tall, nullptr);
  // total 51 over 50: two columns of 100; the first column stays empty.
  EXPECT_FLOAT_EQ(tall->x, 100);
  EXPECT_FLOAT_EQ(tall->y, 0);
  // The column less 20: 100 - 20 = 80.
  EXPECT_FLOAT_EQ(tall->width, 80);
}

TEST(FormSizerTest, TheRowsBottomWithTheMarginIsComparedWithTheAvailableHeight) {
  // 300 x 100 with margin 10: 80 available; rows of 25 at tops 10, 35 and 60. The third row's bottom
  // 85 reaches 80 (its bottom below the margin, 75, would not), so it starts the next column,
  // although the one column that the total 76 asks for is all there is.
  Form form(300, 100, 10, 0);
  form.AddRows(3, 20, 10, 25);
  EXPECT_FLOAT_EQ(form.fields[0]->y, 10);
  EXPECT_FLOAT_EQ(form.fields[1]->y, 35);
  // The column starts at 10 + 280, and the 20-wide label puts the field at 310. Its width is 280
  // less 20 and the label.
  ExpectPlaced(form.fields[2], 10 + 280 + 20, 10, 280 - 20 - 20, 25, "row 3 in the next column");
  // A first row as tall as the available height less the margin moves as well.
  Form tall(200, 60, 5, 0);
  Component* row = Sized(kNoMaximum, 45);
  tall.sizer->AddRow(row, nullptr);
  // 190 x 50 is available. The row's bottom, 5 + 45 = 50, reaches 50, so the row moves to the next
  // column at 5 + 190.
  EXPECT_FLOAT_EQ(row->x, 5 + 190);
  EXPECT_FLOAT_EQ(row->y, 5);
}

TEST(FormSizerTest, AnOwnerWithoutRoomGetsNothing) {
  struct Case {
    float w, h;
    int margin;
  };
  // Zero width or height, a size that the two margins use up, and a margin larger than the owner.
  const Case cases[] = {{0, 100, 5}, {400, 0, 5}, {10, 100, 5}, {400, 10, 5}, {400, 100, 300}};
  for (const Case& c : cases) {
    Form form(c.w, c.h, c.margin, 4);
    form.AddRows(2, 50, 10, 20);
    for (Component* f : form.fields) ExpectPlaced(f, 0, 0, 0, 0, "nothing is written");
    for (Component* l : form.labels) ExpectPlaced(l, 0, 0, 0, 0, "nothing is written");
  }
}

TEST(FormSizerTest, NestedSizerRowsGetTheFieldsArea) {
  struct Fixed : Sizer {
    int layouts = 0;
    void Layout() override { ++layouts; }
    void ComputeMaximumSize(bool) override { maxHeight = 24.9f; }
    bool HasVisibleItems() override { return true; }
  };
  Form form(400, 300, 10, 5);
  auto* nested = new Fixed;
  Component* label = Sized(60, 10);
  form.sizer->AddRow(nested, label);
  EXPECT_EQ(nested->owner, &form.owner);
  EXPECT_EQ(nested->parentSizer, form.sizer);
  EXPECT_EQ(form.owner.GetChildren().size(), 1u) << "only the label becomes a child";
  // The nested sizer gets the field's area: it starts at 10 + 60 + 5, and its width is 380 less
  // 20, the label and the spacing.
  EXPECT_EQ(nested->area.x, 10 + 60 + 5);
  EXPECT_EQ(nested->area.y, 10);
  EXPECT_EQ(nested->area.width, 380 - 20 - 60 - 5);
  // The maximum height of 24.9 arrives as 24.
  EXPECT_EQ(nested->area.height, 24);
  EXPECT_GT(nested->layouts, 0);
  form.sizer->ComputeMaximumSize(false);
  // Asked for its maximum size, the form reports a height of 10000.
  EXPECT_FLOAT_EQ(form.sizer->maxHeight, 10000.0f);
  EXPECT_TRUE(form.sizer->HasVisibleItems());
}

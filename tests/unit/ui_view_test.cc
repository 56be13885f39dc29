// The view tree: autoresizing on a superview's resize, subview order, and what a face is told.

#include <gtest/gtest.h>

#include "platform/ui/geometry.h"
#include "platform/ui/headless_face.h"
#include "platform/ui/view.h"

namespace platform {
namespace {

// Tests the view tree: how rectangles print as text, how a subview's frame follows its
// autoresizing mask when its superview is resized, subview order and moves between superviews,
// refusal of cycles, and what a face is told on each change. The autoresize cases form a table
// over one 300 x 400 parent that grows to 400 x 600. Frames there are compared as text, so
// fractional results show exactly. A recording face installed with ScopedFace logs each change
// with the view's frame at that moment.
TEST(GeometryTest, RectTextUsesShortestDecimals) {
  EXPECT_EQ(textOf(Rect{0, 20, 375, 647}), "{{0, 20}, {375, 647}}");
  // -0.0 prints as 0 with no sign, and 1e-3 prints as 0.001 with no exponent.
  EXPECT_EQ(textOf(Rect{-0.0, 0.5, 12.25, 1e-3}), "{{0, 0.5}, {12.25, 0.001}}");
  EXPECT_EQ(textOf(Rect{0.1, -3, 0, 0}), "{{0.1, -3}, {0, 0}}");
}

struct AutoresizeCase {
  const char* name;
  unsigned mask;
  Rect before;  // in a 300 x 400 superview, which grows to 400 x 600
  Rect after;
};

// Test names and failure messages show the case's name rather than its bytes.
void PrintTo(const AutoresizeCase& c, std::ostream* os) { *os << c.name; }

class AutoresizeTest : public testing::TestWithParam<AutoresizeCase> {};

TEST_P(AutoresizeTest, SubviewFollowsItsMask) {
  const AutoresizeCase& c = GetParam();
  auto parent = View::create({0, 0, 300, 400});
  auto child = View::create(c.before);
  child->setAutoresizingMask(c.mask);
  parent->addSubview(child);
  // The parent also moves to 10,10. Only the change of size, 100 wider and 200 taller, reaches the
  // child, whose frame stays in the parent's coordinates.
  parent->setFrame({10, 10, 400, 600});
  EXPECT_EQ(textOf(child->frame()), textOf(c.after));
}

// Worked cases: with flexible left and top margins, 140,190 gains the whole change and becomes
// 240,390. A lone flexible bottom margin takes the 200 itself, so that frame is unchanged. Tests
// are named by each case's name.
INSTANTIATE_TEST_SUITE_P(
    Masks, AutoresizeTest,
    testing::Values(
        AutoresizeCase{"None", kAutoresizingNone, {10, 20, 100, 50}, {10, 20, 100, 50}},
        AutoresizeCase{"FlexibleWidthAndHeight", kFlexibleWidth | kFlexibleHeight, {0, 0, 300, 356},
                       {0, 0, 400, 556}},
        // A bottom toolbar: wider, and pushed down by the added height.
        AutoresizeCase{"FlexibleWidthTopMargin", kFlexibleWidth | kFlexibleTopMargin, {0, 356, 300, 44},
                       {0, 556, 400, 44}},
        AutoresizeCase{"FlexibleLeftTopMargins", kFlexibleLeftMargin | kFlexibleTopMargin, {140, 190, 20, 20},
                       {240, 390, 20, 20}},
        // Both margins flexible: the change is shared in proportion, so a centred view stays centred.
        AutoresizeCase{"FlexibleBothMargins", kFlexibleLeftMargin | kFlexibleRightMargin, {100, 0, 100, 10},
                       {150, 0, 100, 10}},
        // Width and right margin share the change by their sizes: 200 and 50 take 80 and 20.
        AutoresizeCase{"FlexibleWidthRightMargin", kFlexibleWidth | kFlexibleRightMargin, {50, 0, 200, 10},
                       {50, 0, 280, 10}},
        // All flexible parts zero: the change is split evenly.
        AutoresizeCase{"FlexibleWidthLeftMarginAllZero", kFlexibleWidth | kFlexibleLeftMargin, {0, 0, 0, 400},
                       {50, 0, 50, 400}},
        AutoresizeCase{"FlexibleBottomMarginOnly", kFlexibleBottomMargin, {0, 100, 300, 50},
                       {0, 100, 300, 50}}),
    [](const testing::TestParamInfo<AutoresizeCase>& param) { return std::string(param.param.name); });

TEST(ViewTest, NoAutoresizingWhenTheSuperviewDoesNotAutoresize) {
  auto parent = View::create({0, 0, 300, 400});
  // With this off, no child is resized, whatever its mask.
  parent->setAutoresizesSubviews(false);
  auto child = View::create({0, 0, 300, 400});
  child->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  parent->addSubview(child);
  parent->setFrame({0, 0, 100, 100});
  EXPECT_EQ(child->frame(), (Rect{0, 0, 300, 400}));
}

TEST(ViewTest, ResizingCascadesAndShrinksWithoutNegativeSizes) {
  auto root = View::create({0, 0, 300, 400});
  auto middle = View::create({0, 0, 300, 400});
  auto leaf = View::create({0, 0, 300, 100});
  middle->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  leaf->setAutoresizingMask(kFlexibleWidth);
  root->addSubview(middle);
  middle->addSubview(leaf);
  // A 300 wider root widens middle to 600 and, through it, leaf to 600.
  root->setFrame({0, 0, 600, 400});
  EXPECT_EQ(leaf->frame(), (Rect{0, 0, 600, 100}));
  // Shrinking to width 0 takes 600 off middle and then off leaf, which ends at exactly 0; leaf
  // keeps height 100 because its mask flexes only the width.
  root->setFrame({0, 0, 0, 400});
  EXPECT_EQ(leaf->frame(), (Rect{0, 0, 0, 100}));
}

// Raw pointers let whole orders be compared with one EXPECT_EQ.
std::vector<View*> order(const View& view) {
  std::vector<View*> out;
  for (const auto& v : view.subviews()) out.push_back(v.get());
  return out;
}

TEST(ViewTest, SubviewOrderAndReordering) {
  auto parent = View::create();
  auto a = View::create(), b = View::create(), c = View::create();
  parent->addSubview(a);
  parent->addSubview(b);
  parent->addSubview(c);
  EXPECT_EQ(order(*parent), (std::vector<View*>{a.get(), b.get(), c.get()}));

  parent->sendSubviewToBack(c);
  EXPECT_EQ(order(*parent), (std::vector<View*>{c.get(), a.get(), b.get()}));
  parent->bringSubviewToFront(c);
  EXPECT_EQ(order(*parent), (std::vector<View*>{a.get(), b.get(), c.get()}));
  parent->addSubview(a);  // adding again moves it to the front
  EXPECT_EQ(order(*parent), (std::vector<View*>{b.get(), c.get(), a.get()}));
  // Inserting a view that is already a subview moves it rather than adding a second copy.
  parent->insertSubviewAtIndex(a, 0);
  EXPECT_EQ(order(*parent), (std::vector<View*>{a.get(), b.get(), c.get()}));
  // From a, b, c, moving a to index 2 leaves it at index 1, between b and c.
  parent->insertSubviewAtIndex(a, 2);
  EXPECT_EQ(order(*parent), (std::vector<View*>{b.get(), a.get(), c.get()}));

  // A view not in the superview is left alone.
  parent->sendSubviewToBack(View::create());
  EXPECT_EQ(parent->subviews().size(), 3u);

  // Moving to another superview takes it out of the first.
  auto other = View::create();
  other->addSubview(b);
  EXPECT_EQ(order(*parent), (std::vector<View*>{a.get(), c.get()}));
  EXPECT_EQ(b->superview(), other);

  c->removeFromSuperview();
  EXPECT_EQ(order(*parent), (std::vector<View*>{a.get()}));
  EXPECT_EQ(c->superview(), nullptr);
}

TEST(ViewTest, ViewCannotBecomePartOfItsOwnSubtree) {
  auto root = View::create();
  auto child = View::create();
  root->addSubview(child);
  // Both adds would make root part of its own subtree, so both are refused and the tree stays as
  // built.
  child->addSubview(root);
  root->addSubview(root);
  EXPECT_EQ(root->superview(), nullptr);
  EXPECT_EQ(root->subviews().size(), 1u);
  EXPECT_TRUE(child->subviews().empty());
}

class ViewEventFace : public HeadlessFace {
 public:
  std::vector<std::string> events;
  // The frame is read when the face is told, so each entry shows the state right after that
  // change.
  void viewDidChange(View& view) override { events.push_back("change " + textOf(view.frame())); }
  void viewSubviewsDidChange(View& view) override {
    events.push_back("subviews " + std::to_string(view.subviews().size()));
  }
};

TEST(ViewTest, FaceIsToldAfterEachChange) {
  auto face = std::make_shared<ViewEventFace>();
  auto parent = View::create({0, 0, 10, 10});
  auto child = View::create({0, 0, 10, 10});
  {
    // The face hears only what happens inside this block.
    ScopedFace installed(face);
    child->setAutoresizingMask(kFlexibleWidth);
    parent->addSubview(child);
    parent->setFrame({0, 0, 20, 10});
    child->setHidden(true);
    child->setAlpha(0.5);
    child->setBackgroundColor(Color::white());
    child->removeFromSuperview();
  }

  // Setting the mask sends nothing. The parent's resize gives one change for the parent and one
  // for the child, both 20 x 10. Hidden, alpha and colour give one change each, and the removal
  // gives "subviews 0".
  EXPECT_EQ(face->events, (std::vector<std::string>{"subviews 1", "change {{0, 0}, {20, 10}}",
                                                   "change {{0, 0}, {20, 10}}", "change {{0, 0}, {20, 10}}",
                                                   "change {{0, 0}, {20, 10}}", "change {{0, 0}, {20, 10}}",
                                                   "subviews 0"}));
  // Properties set while in the tree stay after the view is removed from it.
  EXPECT_TRUE(child->isHidden());
  EXPECT_EQ(child->alpha(), 0.5);
  EXPECT_EQ(child->backgroundColor(), Color::white());
}

}  // namespace
}  // namespace platform

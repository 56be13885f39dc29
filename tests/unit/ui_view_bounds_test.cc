// A view's bounds: the frame's size in the view's own coordinates, with an origin of its own that the
// frame does not change.

#include <gtest/gtest.h>

#include "platform/ui/view.h"

namespace platform {
namespace {

TEST(ViewBoundsTest, TheOriginIsTheViewsOwnAndTheSizeIsTheFrames) {
  auto view = View::create({10, 20, 300, 400});
  EXPECT_EQ(view->bounds(), (Rect{0, 0, 300, 400}));

  view->setBounds({-5, 30, 300, 400});
  EXPECT_EQ(view->bounds(), (Rect{-5, 30, 300, 400}));
  EXPECT_EQ(view->frame(), (Rect{10, 20, 300, 400})) << "a new origin leaves the frame where it is";

  // A new frame changes the size of the bounds, never their origin.
  view->setFrame({0, 0, 200, 100});
  EXPECT_EQ(view->bounds(), (Rect{-5, 30, 200, 100}));

  // A new size in the bounds resizes the frame about its centre.
  view->setBounds({-5, 30, 220, 80});
  EXPECT_EQ(view->frame(), (Rect{-10, 10, 220, 80}));
}

TEST(ViewBoundsTest, ResizingThroughTheBoundsResizesTheSubviews) {
  auto parent = View::create({0, 0, 300, 400});
  auto child = View::create({0, 0, 300, 400});
  child->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  parent->addSubview(child);
  parent->setBounds({7, 9, 200, 100});
  EXPECT_EQ(child->frame(), (Rect{0, 0, 200, 100}));
  EXPECT_EQ(child->bounds(), (Rect{0, 0, 200, 100}));
}

}  // namespace
}  // namespace platform

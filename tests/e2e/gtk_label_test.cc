// A label on screen: its text in its colour, placed by its alignment, on one line cut at the tail when
// it does not fit, and redrawn when the model changes. The label is drawn by a renderer the face looks
// up by the label's model type; nothing else in the face knows labels.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/foundation/main_queue.h"
#include "platform/gtk/gtk_face.h"
#include "platform/gtk/view_renderer.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "tests/e2e/screen_image.h"
#include "tests/support/temp_directory.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using e2e::Image;
using e2e::Pixel;
using Box = Image::Box;

bool reddish(Pixel p) { return p.red > 150 && p.green < 110 && p.blue < 110; }
bool bluish(Pixel p) { return p.blue > 150 && p.red < 110 && p.green < 110; }
bool greenish(Pixel p) { return p.green > 120 && p.red < 110 && p.blue < 110; }

Box boxOf(Rect frame) {
  return {static_cast<int>(frame.x), static_cast<int>(frame.y), static_cast<int>(frame.maxX()),
          static_cast<int>(frame.maxY())};
}

std::shared_ptr<Label> label(const std::string& text, Color colour, TextAlignment alignment, Rect frame) {
  auto made = Label::create(frame);
  made->setText(text);
  made->setTextColor(colour);
  made->setTextAlignment(alignment);
  return made;
}

class LabelTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  testsupport::TempDirectory dir_{"label"};
};

TEST_F(LabelTest, ShowsItsTextInItsColourAndAlignmentOnOneLineCutAtTheTail) {
  const Rect screen = Screen::main().bounds();
  auto window = Window::create(screen);
  auto root = std::make_shared<ViewController>();
  root->view()->setBackgroundColor(Color::white());
  const Rect leftFrame{20, 100, 300, 30};
  const Rect rightFrame{20, 150, 300, 30};
  const Rect cutFrame{20, 200, 120, 30};
  auto left = label("Hello", {1, 0, 0, 1}, TextAlignment::Left, leftFrame);
  auto right = label("World", {0, 0, 1, 1}, TextAlignment::Right, rightFrame);
  auto cut = label("A line far too long to fit in this label", {0, 0.7, 0, 1}, TextAlignment::Left, cutFrame);
  for (const auto& shown : {left, right, cut}) root->view()->addSubview(shown);
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  ASSERT_TRUE(runMainUntil([] { return gtk_widget_get_mapped(GTK_WIDGET(gtk::face()->screenWindow())); }, 20s));

  {
    Image image(e2e::screenshot(dir_.path(), "labels.png"));
    ASSERT_TRUE(image.ok());
    const auto hello = image.boundsOf(boxOf(leftFrame), reddish);
    ASSERT_TRUE(hello) << "no red text in the left-aligned label";
    EXPECT_LT(hello->right, static_cast<int>(leftFrame.x + leftFrame.width / 2)) << "left-aligned text on the right";
    const auto world = image.boundsOf(boxOf(rightFrame), bluish);
    ASSERT_TRUE(world) << "no blue text in the right-aligned label";
    EXPECT_GT(world->left, static_cast<int>(rightFrame.x + rightFrame.width / 2)) << "right-aligned text on the left";
    // Each line is centred on the label's height.
    EXPECT_NEAR((hello->top + hello->bottom) / 2.0, leftFrame.y + leftFrame.height / 2, 5);

    // The long text stays in its frame, on one line of the label's font size.
    const auto line = image.boundsOf({0, static_cast<int>(cutFrame.y) - 20, image.width(),
                                      static_cast<int>(cutFrame.maxY()) + 20},
                                     greenish);
    ASSERT_TRUE(line) << "no green text in the cut label";
    EXPECT_GE(line->left, static_cast<int>(cutFrame.x));
    EXPECT_LE(line->right, static_cast<int>(cutFrame.maxX())) << "the text runs past the label";
    EXPECT_LT(line->bottom - line->top, static_cast<int>(2 * Label::kLabelFontSize)) << "more than one line";
    EXPECT_GT(line->right - line->left, static_cast<int>(cutFrame.width * 0.6)) << "the line is not filled";
  }
  // Cut at the tail, with an ellipsis.
  GtkWidget* shown = gtk::GtkViewRenderer::of(*cut).contentWidget();
  ASSERT_TRUE(GTK_IS_LABEL(shown));
  EXPECT_TRUE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(shown))));
  EXPECT_EQ(gtk_label_get_ellipsize(GTK_LABEL(shown)), PANGO_ELLIPSIZE_END);
  EXPECT_FALSE(pango_layout_is_ellipsized(
      gtk_label_get_layout(GTK_LABEL(gtk::GtkViewRenderer::of(*left).contentWidget()))));

  // The model's changes are drawn.
  left->setTextColor({0, 0, 1, 1});
  left->setTextAlignment(TextAlignment::Right);
  {
    Image image(e2e::screenshot(dir_.path(), "changed.png"));
    EXPECT_FALSE(image.boundsOf(boxOf(leftFrame), reddish)) << "the old colour is still drawn";
    const auto moved = image.boundsOf(boxOf(leftFrame), bluish);
    ASSERT_TRUE(moved);
    EXPECT_GT(moved->left, static_cast<int>(leftFrame.x + leftFrame.width / 2));
  }
}

}  // namespace
}  // namespace platform

// A toolbar on screen: its items as buttons and spaces on its tint, a button's activation running the
// item's action, a disabled item greyed; and a spinner that turns while its model animates and hides
// when it stops. Each is drawn by the renderer the face looks up by the view's model type.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/main_queue.h"
#include "platform/gtk/gtk_face.h"
#include "platform/gtk/view_renderer.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/screen.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "tests/e2e/screen_image.h"
#include "tests/support/temp_directory.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

std::vector<GtkWidget*> childrenOf(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  GList* children = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* item = children; item; item = item->next) out.push_back(GTK_WIDGET(item->data));
  g_list_free(children);
  return out;
}

class ToolbarTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    window_ = Window::create(Screen::main().bounds());
    root_ = std::make_shared<ViewController>();
    root_->view()->setBackgroundColor(Color::white());
  }
  void show() {
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
    ASSERT_TRUE(runMainUntil([] { return gtk_widget_get_mapped(GTK_WIDGET(gtk::face()->screenWindow())); }, 20s));
  }
  testsupport::TempDirectory dir_{"toolbar"};
  std::shared_ptr<Window> window_;
  std::shared_ptr<ViewController> root_;
};

TEST_F(ToolbarTest, ShowsItsItemsOnItsTintAndRunsAnActivatedItemsAction) {
  const Rect frame{0, 200, Screen::main().bounds().width, Toolbar::kHeight};
  auto toolbar = Toolbar::create(frame);
  toolbar->setBarTintColor(Color{1.0, 59 / 255.0, 48 / 255.0, 1.0});
  int done = 0;
  int disabled = 0;
  auto doneItem = BarButtonItem::createSystem(BarButtonSystemItem::Done, [&] { ++done; });
  auto flexible = BarButtonItem::createSystem(BarButtonSystemItem::FlexibleSpace);
  auto fixed = BarButtonItem::createSystem(BarButtonSystemItem::FixedSpace);
  fixed->setWidth(20);
  auto titled = BarButtonItem::createTitled("Back", BarButtonItemStyle::Plain, [&] { ++disabled; });
  titled->setEnabled(false);
  toolbar->setItems({doneItem, flexible, fixed, titled});
  root_->view()->addSubview(toolbar);
  show();

  GtkWidget* bar = gtk::GtkViewRenderer::of(*toolbar).contentWidget();
  ASSERT_TRUE(bar);
  std::vector<GtkWidget*> shown = childrenOf(bar);
  ASSERT_EQ(shown.size(), 4u);
  ASSERT_TRUE(GTK_IS_BUTTON(shown[0]));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(shown[0])), "Done");
  EXPECT_FALSE(GTK_IS_BUTTON(shown[1]));
  EXPECT_FALSE(GTK_IS_BUTTON(shown[2]));
  ASSERT_TRUE(GTK_IS_BUTTON(shown[3]));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(shown[3])), "Back");
  EXPECT_FALSE(gtk_widget_get_sensitive(shown[3]));
  // The flexible space pushes the last item to the bar's right end.
  GtkAllocation last;
  gtk_widget_get_allocation(shown[3], &last);
  EXPECT_GT(last.x, static_cast<int>(frame.width / 2));

  // The bar is painted in its tint.
  {
    e2e::Image image(e2e::screenshot(dir_.path(), "toolbar.png"));
    ASSERT_TRUE(image.ok());
    const e2e::Pixel middle = image.at(static_cast<int>(frame.width / 2), static_cast<int>(frame.y + 5));
    EXPECT_GT(middle.red, 200);
    EXPECT_LT(middle.green, 100);
  }

  gtk_button_clicked(GTK_BUTTON(shown[0]));
  EXPECT_EQ(done, 1);
  gtk_button_clicked(GTK_BUTTON(shown[3]));
  EXPECT_EQ(disabled, 0) << "a disabled item ran its action";

  // A change of the item reaches its button; a new title list rebuilds the bar.
  titled->setEnabled(true);
  titled->setTitle("Forward");
  EXPECT_TRUE(gtk_widget_get_sensitive(shown[3]));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(shown[3])), "Forward");
  toolbar->setItems({titled});
  shown = childrenOf(bar);
  ASSERT_EQ(shown.size(), 1u);
  gtk_button_clicked(GTK_BUTTON(shown[0]));
  EXPECT_EQ(disabled, 1);
}

TEST_F(ToolbarTest, ASpinnerTurnsWhileItAnimatesAndHidesWhenStopped) {
  auto spinner = ActivityIndicatorView::create(ActivityIndicatorStyle::Gray);
  root_->view()->addSubview(spinner);
  show();
  auto& renderer = gtk::GtkViewRenderer::of(*spinner);
  GtkWidget* shown = renderer.contentWidget();
  ASSERT_TRUE(shown && GTK_IS_SPINNER(shown));
  gboolean active = TRUE;
  g_object_get(shown, "active", &active, nullptr);
  EXPECT_FALSE(active);
  EXPECT_FALSE(gtk_widget_get_visible(renderer.widget()));

  spinner->startAnimating();
  g_object_get(shown, "active", &active, nullptr);
  EXPECT_TRUE(active);
  EXPECT_TRUE(gtk_widget_get_visible(renderer.widget()));

  spinner->stopAnimating();
  g_object_get(shown, "active", &active, nullptr);
  EXPECT_FALSE(active);
  EXPECT_FALSE(gtk_widget_get_visible(renderer.widget()));

  // Kept on screen while stopped when the model says so.
  spinner->setHidesWhenStopped(false);
  spinner->setHidden(false);
  spinner->startAnimating();
  spinner->stopAnimating();
  g_object_get(shown, "active", &active, nullptr);
  EXPECT_FALSE(active);
  EXPECT_TRUE(gtk_widget_get_visible(renderer.widget()));
}

}  // namespace
}  // namespace platform

#include "platform/gtk/screen_window.h"

#include <algorithm>

#include "platform/gtk/view_renderer.h"
#include "platform/gtk/widget_tree.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"

namespace platform::gtk {
namespace {

inline constexpr const char* kStatusBarClock = "9:41";

// Dark text on a light strip by default; light text on a dark strip for LightContent.
gboolean drawStatusBar(GtkWidget* widget, cairo_t* cr) {
  const bool light = Application::shared().statusBarStyle() == StatusBarStyle::LightContent;
  const double background = light ? 0.0 : 1.0;
  const double text = light ? 1.0 : 0.0;
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  cairo_set_source_rgb(cr, background, background, background);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, text, text, text);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 12);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, kStatusBarClock, &extents);
  cairo_move_to(cr, (width - extents.width) / 2 - extents.x_bearing, (height - extents.height) / 2 - extents.y_bearing);
  cairo_show_text(cr, kStatusBarClock);
  return FALSE;
}

}  // namespace

ScreenWindow::ScreenWindow() {
  const Rect bounds = Screen::main().bounds();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), kScreenTitle);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  layers_ = gtk_fixed_new();
  gtk_widget_set_size_request(layers_, points(bounds.width), points(bounds.height));
  gtk_container_add(GTK_CONTAINER(window_), layers_);
  statusBar_ = GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new()));
  gtk_widget_set_size_request(statusBar_, points(bounds.width), points(Application::kStatusBarHeight));
  drawStatusBar_ = connectSignal<gboolean(cairo_t*)>(statusBar_, "draw", [bar = statusBar_](cairo_t* cr) {
    return drawStatusBar(bar, cr);
  });
  gtk_widget_show(layers_);
  statusBarChanges_ = NotificationCenter::defaultCenter().observe(
      kApplicationStatusBarDidChangeNotification, [this](const Notification&) {
        gtk_widget_set_visible(statusBar_, !Application::shared().isStatusBarHidden());
        gtk_widget_queue_draw(statusBar_);
      });
}

ScreenWindow::~ScreenWindow() {
  drawStatusBar_.disconnect();
  // The views' widgets belong to the views; only the screen's own widgets go with it.
  removeChildren(layers_);
  g_object_unref(statusBar_);
  gtk_widget_destroy(window_);
}

void ScreenWindow::restack() {
  std::vector<std::shared_ptr<View>> shown;
  if (auto window = shown_.lock()) shown.push_back(window);
  std::erase_if(presented_, [](const auto& view) { return view.expired(); });
  for (const auto& presented : presented_) shown.push_back(presented.lock());

  std::vector<GtkWidget*> wanted;
  for (const auto& view : shown) wanted.push_back(GtkViewRenderer::of(*view).widget());
  wanted.push_back(statusBar_);
  if (restackChildren(layers_, wanted)) {
    // Each view's renderer places its widget at the view's frame, now that it lies in the screen.
    for (const auto& view : shown) GtkViewRenderer::of(*view).viewDidChange();
  }
  gtk_widget_set_visible(statusBar_, !Application::shared().isStatusBarHidden());
}

void ScreenWindow::windowRootViewControllerDidChange(Window& window) {
  // The model puts the root's view in the window; a shown window is re-stacked by that change. The
  // window's own renderer is made here so the tree is ready when it is shown.
  GtkViewRenderer::of(window);
}

void ScreenWindow::windowDidBecomeKeyAndVisible(Window& window) {
  shown_ = std::static_pointer_cast<View>(window.shared_from_this());
  restack();
  gtk_widget_show(layers_);
  gtk_widget_show(window_);
}

void ScreenWindow::didPresent(ViewController& presented) {
  presented_.push_back(presented.view());
  restack();
}

void ScreenWindow::didDismiss(ViewController& presented) {
  if (!presented.isViewLoaded()) return;
  const auto view = presented.view();
  std::erase_if(presented_, [&](const auto& shown) { return shown.expired() || shown.lock() == view; });
  GtkWidget* widget = GtkViewRenderer::of(*view).widget();
  if (gtk_widget_get_parent(widget) == layers_) gtk_container_remove(GTK_CONTAINER(layers_), widget);
  restack();
}

}  // namespace platform::gtk

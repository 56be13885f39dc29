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
  // A presented view that went without being dismissed leaves nothing to show.
  std::erase_if(presented_, [](const auto& layer) { return !layer->isLeaving() && !layer->view(); });
  std::vector<std::shared_ptr<View>> shown;
  std::vector<GtkWidget*> wanted;
  if (auto window = shown_.lock()) {
    shown.push_back(window);
    wanted.push_back(GtkViewRenderer::of(*window).widget());
  }
  for (const auto& layer : presented_) {
    if (auto view = layer->view()) shown.push_back(view);
    wanted.push_back(layer->widget());
  }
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

void ScreenWindow::didPresent(ViewController& presented, bool animated, std::function<void()> done) {
  presented_.push_back(std::make_unique<PresentationLayer>(presented.view()));
  PresentationLayer& layer = *presented_.back();
  restack();
  layer.bringIn(animated, std::move(done));
}

void ScreenWindow::didDismiss(ViewController& presented, bool animated, std::function<void()> done) {
  const auto view = presented.isViewLoaded() ? presented.view() : nullptr;
  const auto found = std::find_if(presented_.begin(), presented_.end(), [&](const auto& layer) {
    return view && !layer->isLeaving() && layer->view() == view;
  });
  if (found == presented_.end()) {
    done();
    return;
  }
  PresentationLayer* leaving = found->get();
  leaving->takeOut(animated, [this, leaving, done = std::move(done)] {
    std::erase_if(presented_, [&](const auto& layer) { return layer.get() == leaving; });
    restack();
    done();
  });
}

bool ScreenWindow::isMoving() const {
  return std::any_of(presented_.begin(), presented_.end(), [](const auto& layer) { return layer->isMoving(); });
}

}  // namespace platform::gtk

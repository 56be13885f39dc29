/*
 * Mirrors a tree of View models as GTK widgets in one fixed-size, non-resizable top-level window.
 * Each view gets a ViewWidget, a GtkFixed kept in the view's face state, made lazily by
 * ensureWidget; restack orders a view's children and apply copies its frame, alpha and hidden
 * flag. The screen layer stacks the key window's widget, then presented views in the order
 * presented, then the status bar on top. Model callbacks (view changes, subview changes,
 * presenting, dismissing) and the web engine's creation observer all route into these three steps.
 */
#include "platform/gtk/view_face.h"

#include <algorithm>
#include <string>

#include "platform/foundation/glib_ptr.h"
#include "platform/gtk/webkit_engine.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"

namespace platform::gtk {
namespace {

inline constexpr const char* kStatusBarClock = "9:41";

// Rounds half away from zero: 2.5 gives 3, -2.5 gives -3, 2.4 gives 2.
int points(double value) { return static_cast<int>(value + (value >= 0 ? 0.5 : -0.5)); }

// Copies the list so callers can remove children while walking it; g_list_free frees only the
// list, not the widgets.
std::vector<GtkWidget*> childrenOf(GtkWidget* container) {
  std::vector<GtkWidget*> children;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* item = list; item; item = item->next) children.push_back(GTK_WIDGET(item->data));
  g_list_free(list);
  return children;
}

void removeChildren(GtkWidget* container) {
  for (GtkWidget* child : childrenOf(container)) gtk_container_remove(GTK_CONTAINER(container), child);
}

}  // namespace

// What the face keeps in a view's face state: the GtkFixed that shows it, and its engine's widget.
struct GtkViewFace::ViewWidget {
  // Sinking the floating reference gives this struct its own reference, released in the
  // destructor. The view pointer is the handler's data, which is what the destructor disconnects
  // by.
  explicit ViewWidget(View& shown) : fixed(GTK_WIDGET(g_object_ref_sink(gtk_fixed_new()))), view(&shown) {
    g_signal_connect(fixed, "draw", G_CALLBACK(drawBackground), view);
  }
  ~ViewWidget() {
    g_signal_handlers_disconnect_by_data(fixed, view);
    // A container that goes destroys its children; they belong to their own views (and the web widget
    // to its engine), so they are taken out first.
    removeChildren(fixed);
    // Taken out of its parent before the last unref, so the parent drops its own reference too.
    if (GtkWidget* parent = gtk_widget_get_parent(fixed)) gtk_container_remove(GTK_CONTAINER(parent), fixed);
    g_object_unref(fixed);
  }
  ViewWidget(const ViewWidget&) = delete;
  ViewWidget& operator=(const ViewWidget&) = delete;

  // Paints the view's background colour under its children.
  static gboolean drawBackground(GtkWidget* widget, cairo_t* cr, gpointer data) {
    const Color colour = static_cast<View*>(data)->backgroundColor();
    // A fully transparent background paints nothing; returning FALSE lets the children draw on
    // top.
    if (colour.alpha <= 0) return FALSE;
    cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    cairo_fill(cr);
    return FALSE;
  }

  GtkWidget* fixed;
  View* view;                    // the view owns this state, so it outlives it
  GtkWidget* content = nullptr;  // the engine's WebKitWebView, for a web view
};

// The window is only shown by windowDidBecomeKeyAndVisible. The status bar's floating reference is
// sunk so it survives being taken out of layers_ during restackScreen, and it is not shown here:
// restackScreen and the notification set its visibility.
GtkViewFace::GtkViewFace() {
  const Rect bounds = Screen::main().bounds();
  screen_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(screen_), kScreenTitle);
  gtk_window_set_resizable(GTK_WINDOW(screen_), FALSE);
  layers_ = gtk_fixed_new();
  gtk_widget_set_size_request(layers_, points(bounds.width), points(bounds.height));
  gtk_container_add(GTK_CONTAINER(screen_), layers_);
  statusBar_ = GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new()));
  gtk_widget_set_size_request(statusBar_, points(bounds.width), points(Application::kStatusBarHeight));
  g_signal_connect(statusBar_, "draw", G_CALLBACK(drawStatusBar), this);
  gtk_widget_show(layers_);
  statusBarChanges_ = NotificationCenter::defaultCenter().observe(
      kApplicationStatusBarDidChangeNotification, [this](const Notification&) {
        gtk_widget_set_visible(statusBar_, !Application::shared().isStatusBarHidden());
        gtk_widget_queue_draw(statusBar_);
      });
  // An engine made for a view that already has a widget is attached at once; a view without one
  // attaches its engine when ensureWidget first runs for it.
  WebKitEngine::setCreationObserver([this](View& view, WebKitEngine& engine) {
    if (view.faceState()) attachEngine(view, engine);
  });
}

GtkViewFace::~GtkViewFace() {
  // Cleared first so the observer, which captures this, cannot run against a destroyed face.
  WebKitEngine::setCreationObserver(nullptr);
  g_signal_handlers_disconnect_by_data(statusBar_, this);
  // The views' widgets belong to the views; only the face's own widgets go with it.
  removeChildren(layers_);
  g_object_unref(statusBar_);
  // Destroying the window also destroys layers_, which it holds as its only child.
  gtk_widget_destroy(screen_);
}

GtkWidget* GtkViewFace::widgetOf(View& view) {
  auto* widget = static_cast<ViewWidget*>(view.faceState().get());
  return widget ? widget->fixed : nullptr;
}

// The state is stored before attachEngine, restack and apply run, because each of them calls
// ensureWidget on this view again; that second call then finds the state and does not build
// another. Subviews' widgets are built recursively through restack.
GtkViewFace::ViewWidget& GtkViewFace::ensureWidget(View& view) {
  if (!view.faceState()) {
    auto widget = std::make_shared<ViewWidget>(view);
    view.faceState() = widget;
    if (WebKitEngine* engine = WebKitEngine::of(view)) attachEngine(view, *engine);
    restack(view, *widget);
    apply(view, *widget);
  }
  return *static_cast<ViewWidget*>(view.faceState().get());
}

void GtkViewFace::attachEngine(View& view, WebKitEngine& engine) {
  ViewWidget& widget = ensureWidget(view);
  GtkWidget* content = engine.nativeWidget();
  // The same engine widget attached again changes nothing.
  if (widget.content == content) return;
  widget.content = content;
  // gtk_fixed_put needs a widget with no parent.
  if (GtkWidget* parent = gtk_widget_get_parent(content)) gtk_container_remove(GTK_CONTAINER(parent), content);
  // The page lies under the web view's subviews: re-stacking puts it first.
  gtk_fixed_put(GTK_FIXED(widget.fixed), content, 0, 0);
  restack(view, widget);
  apply(view, widget);
}

void GtkViewFace::apply(View& view, ViewWidget& widget) {
  const Rect frame = view.frame();
  // Negative sizes are clamped: a frame width of -3.2 rounds to -3 and is requested as 0.
  gtk_widget_set_size_request(widget.fixed, std::max(0, points(frame.width)), std::max(0, points(frame.height)));
  if (widget.content) {
    gtk_widget_set_size_request(widget.content, std::max(0, points(frame.width)), std::max(0, points(frame.height)));
    gtk_widget_show(widget.content);
  }
  GtkWidget* parent = gtk_widget_get_parent(widget.fixed);
  // Inside a parent view's GtkFixed the frame sets the position; in layers_, restackScreen and
  // viewDidChange place presented views, and the window stays at 0,0.
  if (parent && GTK_IS_FIXED(parent) && parent != layers_) {
    gtk_fixed_move(GTK_FIXED(parent), widget.fixed, points(frame.x), points(frame.y));
  }
  // Alpha is clamped, so 1.4 gives 1.0 and -0.2 gives 0.0.
  gtk_widget_set_opacity(widget.fixed, std::clamp(view.alpha(), 0.0, 1.0));
  if (view.isHidden()) {
    gtk_widget_hide(widget.fixed);
  } else {
    gtk_widget_show(widget.fixed);
  }
  gtk_widget_queue_draw(widget.fixed);
}

void GtkViewFace::restack(View& view, ViewWidget& widget) {
  std::vector<GtkWidget*> wanted;
  if (widget.content) wanted.push_back(widget.content);
  for (const auto& subview : view.subviews()) wanted.push_back(ensureWidget(*subview).fixed);
  // An unchanged order returns early and leaves the widgets where they are.
  if (childrenOf(widget.fixed) == wanted) return;
  // GtkFixed draws its children in the order they were put, so the model's order is rebuilt.
  for (GtkWidget* child : wanted) g_object_ref(child);
  removeChildren(widget.fixed);
  for (GtkWidget* child : wanted) {
    // A child may still sit in another view's GtkFixed when a subview has moved between views.
    if (GtkWidget* parent = gtk_widget_get_parent(child)) gtk_container_remove(GTK_CONTAINER(parent), child);
    gtk_fixed_put(GTK_FIXED(widget.fixed), child, 0, 0);
    g_object_unref(child);
  }
  if (widget.content) gtk_widget_show(widget.content);
  // Re-putting places every child at 0,0; apply moves each one back to its frame and sets its
  // size.
  for (const auto& subview : view.subviews()) apply(*subview, ensureWidget(*subview));
}

void GtkViewFace::restackScreen() {
  std::vector<GtkWidget*> wanted;
  const auto window = window_.lock();
  if (window) wanted.push_back(ensureWidget(*window).fixed);
  // Expired entries are dropped first, so every lock() below returns a live view.
  presented_.erase(std::remove_if(presented_.begin(), presented_.end(), [](const auto& v) { return v.expired(); }),
                   presented_.end());
  for (const auto& presented : presented_) wanted.push_back(ensureWidget(*presented.lock()).fixed);
  wanted.push_back(statusBar_);
  if (childrenOf(layers_) == wanted) return;
  for (GtkWidget* child : wanted) g_object_ref(child);
  removeChildren(layers_);
  for (GtkWidget* child : wanted) {
    if (GtkWidget* parent = gtk_widget_get_parent(child)) gtk_container_remove(GTK_CONTAINER(parent), child);
    gtk_fixed_put(GTK_FIXED(layers_), child, 0, 0);
    g_object_unref(child);
  }
  if (window) apply(*window, ensureWidget(*window));
  for (const auto& presented : presented_) {
    const auto view = presented.lock();
    ViewWidget& widget = ensureWidget(*view);
    apply(*view, widget);
    // apply does not move widgets whose parent is layers_, so each presented view is placed here.
    gtk_fixed_move(GTK_FIXED(layers_), widget.fixed, points(view->frame().x), points(view->frame().y));
  }
  // Visibility is set after re-stacking because the status bar is re-put on every rebuild.
  gtk_widget_set_visible(statusBar_, !Application::shared().isStatusBarHidden());
}

void GtkViewFace::viewDidChange(View& view) {
  if (!view.faceState()) return;  // drawn once it joins a shown tree
  ViewWidget& widget = *static_cast<ViewWidget*>(view.faceState().get());
  apply(view, widget);
  // A presented view sits directly in layers_, so its position is set here as well.
  for (const auto& presented : presented_) {
    if (presented.lock().get() == &view)
      gtk_fixed_move(GTK_FIXED(layers_), widget.fixed, points(view.frame().x), points(view.frame().y));
  }
}

void GtkViewFace::viewSubviewsDidChange(View& view) {
  if (!view.faceState()) return;
  restack(view, *static_cast<ViewWidget*>(view.faceState().get()));
}

void GtkViewFace::windowDidBecomeKeyAndVisible(Window& window) {
  // The window is held weakly.
  window_ = std::static_pointer_cast<View>(window.shared_from_this());
  restackScreen();
  gtk_widget_show(layers_);
  gtk_widget_show(screen_);
}

void GtkViewFace::windowRootViewControllerDidChange(Window& window) {
  // The model puts the root's view in the window; a shown window is re-stacked by that change. The
  // window's own widget is made here so the tree is ready when it is shown.
  ensureWidget(window);
}

void GtkViewFace::didPresent(ViewController&, ViewController& presented) {
  // Presented views are kept weakly in presentation order; a later one stacks above an earlier
  // one.
  presented_.push_back(presented.view());
  restackScreen();
}

void GtkViewFace::didDismiss(ViewController&, ViewController& presented) {
  // Returns before asking for the view when the presented controller's view is not loaded.
  if (!presented.isViewLoaded()) return;
  const auto view = presented.view();
  presented_.erase(std::remove_if(presented_.begin(), presented_.end(),
                                  [&](const auto& v) { return v.expired() || v.lock() == view; }),
                   presented_.end());
  // Only the widget's place on screen goes; its state stays with the view.
  if (GtkWidget* fixed = widgetOf(*view)) {
    if (gtk_widget_get_parent(fixed) == layers_) gtk_container_remove(GTK_CONTAINER(layers_), fixed);
  }
  restackScreen();
}

gboolean GtkViewFace::drawStatusBar(GtkWidget* widget, cairo_t* cr, gpointer) {
  // Dark text on a light strip by default; light text on a dark strip for LightContent.
  const bool light = Application::shared().statusBarStyle() == StatusBarStyle::LightContent;
  // LightContent gives a black strip with white text; the default gives a white strip with black
  // text.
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
  // The extents are offset by the bearings so the ink, not the origin, is centred: a width of 375,
  // an ink width of 30 and an x bearing of 1 put the origin at x = 171.5.
  cairo_move_to(cr, (width - extents.width) / 2 - extents.x_bearing, (height - extents.height) / 2 - extents.y_bearing);
  cairo_show_text(cr, kStatusBarClock);
  return FALSE;
}

}  // namespace platform::gtk

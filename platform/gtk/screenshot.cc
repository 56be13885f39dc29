// Writes the screen window to a PNG: what GTK draws, with each web page laid in from WebKit's snapshot.

#include "platform/gtk/gtk_face.h"

#include <memory>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"

namespace platform::gtk {
namespace {

inline constexpr const char* kLogScreenshotFailed = "Screenshot: could not write %@: %@";

void collectWebViews(GtkWidget* widget, std::vector<GtkWidget*>& found) {
  if (WEBKIT_IS_WEB_VIEW(widget)) {
    if (gtk_widget_is_drawable(widget)) found.push_back(widget);
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) { collectWebViews(child, *static_cast<std::vector<GtkWidget*>*>(data)); },
        &found);
  }
}

// One screenshot on its way: the window's image, waiting for the pages' snapshots.
struct Screenshot {
  std::string path;
  std::function<void(bool)> done;
  GtkWidget* window = nullptr;
  cairo_surface_t* image = nullptr;
  std::vector<GtkWidget*> pages;  // in drawing order
  std::vector<cairo_surface_t*> snapshots;
  std::size_t waiting = 0;
  GdkFrameClock* clock = nullptr;
  gulong paintHandler = 0;

  ~Screenshot() {
    for (cairo_surface_t* snapshot : snapshots) {
      if (snapshot) cairo_surface_destroy(snapshot);
    }
    if (image) cairo_surface_destroy(image);
  }
};

struct SnapshotPart {
  std::shared_ptr<Screenshot> screenshot;
  std::size_t index;
};

void drawWidgetAt(cairo_t* cr, GtkWidget* widget, GtkWidget* window) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, window, 0, 0, &x, &y);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  gtk_widget_draw(widget, cr);
  cairo_restore(cr);
}

// Lays each page's snapshot over its place, then draws again what lies above the page (its later
// siblings and those of its containers), so the stacking is the window's.
void compose(Screenshot& shot) {
  cairo_t* cr = cairo_create(shot.image);
  for (std::size_t i = 0; i < shot.pages.size(); ++i) {
    if (!shot.snapshots[i]) continue;
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(shot.pages[i], shot.window, 0, 0, &x, &y);
    cairo_set_source_surface(cr, shot.snapshots[i], x, y);
    cairo_paint(cr);
    for (GtkWidget* node = shot.pages[i]; node != shot.window;) {
      GtkWidget* parent = gtk_widget_get_parent(node);
      if (!parent) break;
      if (GTK_IS_CONTAINER(parent)) {
        bool above = false;
        GList* children = gtk_container_get_children(GTK_CONTAINER(parent));
        for (GList* item = children; item; item = item->next) {
          GtkWidget* child = GTK_WIDGET(item->data);
          if (above && gtk_widget_is_drawable(child)) drawWidgetAt(cr, child, shot.window);
          if (child == node) above = true;
        }
        g_list_free(children);
      }
      node = parent;
    }
  }
  cairo_destroy(cr);
}

// The alerts' dialogs are windows of their own: each is drawn over the image, centred.
void drawAlertDialogs(Screenshot& shot) {
  if (!face()) return;
  cairo_t* cr = cairo_create(shot.image);
  const int width = cairo_image_surface_get_width(shot.image);
  const int height = cairo_image_surface_get_height(shot.image);
  for (GtkWidget* dialog : face()->alertDialogs()) {
    if (!gtk_widget_is_drawable(dialog)) continue;
    cairo_save(cr);
    cairo_translate(cr, (width - gtk_widget_get_allocated_width(dialog)) / 2,
                    (height - gtk_widget_get_allocated_height(dialog)) / 2);
    gtk_widget_draw(dialog, cr);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
}

void finish(const std::shared_ptr<Screenshot>& shot) {
  if (--shot->waiting > 0) return;
  compose(*shot);
  drawAlertDialogs(*shot);
  const cairo_status_t status = cairo_surface_write_to_png(shot->image, shot->path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) log(kLogScreenshotFailed, {shot->path, cairo_status_to_string(status)});
  if (shot->done) shot->done(status == CAIRO_STATUS_SUCCESS);
}

// Runs once the window has been laid out and painted with the model's latest state.
void capture(const std::shared_ptr<Screenshot>& shot) {
  const int width = gtk_widget_get_allocated_width(shot->window);
  const int height = gtk_widget_get_allocated_height(shot->window);
  shot->image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(shot->image);
  gtk_widget_draw(shot->window, cr);
  cairo_destroy(cr);

  // WebKit composites pages itself, so the window's drawing holds none of them (measured on 2.50.6
  // under Xvfb): each page's own snapshot is laid into the image.
  collectWebViews(shot->window, shot->pages);
  shot->snapshots.assign(shot->pages.size(), nullptr);
  shot->waiting = shot->pages.size() + 1;
  for (std::size_t i = 0; i < shot->pages.size(); ++i) {
    webkit_web_view_get_snapshot(
        WEBKIT_WEB_VIEW(shot->pages[i]), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<SnapshotPart> part(static_cast<SnapshotPart*>(data));
          part->screenshot->snapshots[part->index] =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          finish(part->screenshot);
        },
        new SnapshotPart{shot, i});
  }
  finish(shot);
}

void onAfterPaint(GdkFrameClock* clock, gpointer data) {
  const std::shared_ptr<Screenshot> shot = *static_cast<std::shared_ptr<Screenshot>*>(data);
  g_signal_handler_disconnect(clock, shot->paintHandler);  // frees `data`
  capture(shot);
}

}  // namespace

void writeScreenshot(const std::string& path, std::function<void(bool)> done) {
  auto shot = std::make_shared<Screenshot>();
  shot->path = path;
  shot->done = std::move(done);
  shot->window = face() ? GTK_WIDGET(face()->screenWindow()) : nullptr;
  if (!shot->window || !gtk_widget_get_mapped(shot->window)) {
    log(kLogScreenshotFailed, {path, "the screen is not shown"});
    dispatchAsyncMain([shot] {
      if (shot->done) shot->done(false);
    });
    return;
  }
  // The capture waits for the next painted frame, so the layout follows the latest model changes.
  shot->clock = gtk_widget_get_frame_clock(shot->window);
  shot->paintHandler = g_signal_connect_data(
      shot->clock, "after-paint", G_CALLBACK(onAfterPaint), new std::shared_ptr<Screenshot>(shot),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Screenshot>*>(data); }, GConnectFlags(0));
  gtk_widget_queue_draw(shot->window);
  gdk_frame_clock_request_phase(shot->clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

}  // namespace platform::gtk

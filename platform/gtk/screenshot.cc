// Writes the screen window to a PNG: what GTK draws, with each web page laid in from WebKit's snapshot.

#include "platform/gtk/gtk_face.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"

namespace platform::gtk {
namespace {

inline constexpr const char* kLogScreenshotFailed = "Screenshot: could not write %@: %@";
inline constexpr const char* kLogPageNotCaptured =
    "Screenshot: a web page could not be captured at its view's size (%@); it is drawn as WebKit last gave it";

// WebKit hands a page's snapshot from its web process, which learns a view's new size some frames after
// GTK has allocated it: a page that has just come on screen is captured at its old size (or not at
// all) at first. The capture is made again on later frames until every page's snapshot fits its view;
// after this many frames it gives up and says so.
inline constexpr int kCaptureAttempts = 60;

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
  std::vector<std::string> errors;  // one for each page: why its snapshot is missing or does not fit
  std::size_t waiting = 0;
  int attemptsLeft = kCaptureAttempts;
  GdkFrameClock* clock = nullptr;
  gulong paintHandler = 0;

  ~Screenshot() { clear(); }
  // Forgets a capture, so that a later frame can make it again.
  void clear() {
    for (cairo_surface_t* snapshot : snapshots) {
      if (snapshot) cairo_surface_destroy(snapshot);
    }
    snapshots.clear();
    pages.clear();
    errors.clear();
    if (image) cairo_surface_destroy(image);
    image = nullptr;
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
    // A snapshot of a size the view no longer has covers no more than the view.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, gtk_widget_get_allocated_width(shot.pages[i]),
                    gtk_widget_get_allocated_height(shot.pages[i]));
    cairo_clip(cr);
    cairo_set_source_surface(cr, shot.snapshots[i], x, y);
    cairo_paint(cr);
    cairo_restore(cr);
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

void waitForPaint(const std::shared_ptr<Screenshot>& shot);

void finish(const std::shared_ptr<Screenshot>& shot) {
  if (--shot->waiting > 0) return;
  const bool allFit = std::all_of(shot->errors.begin(), shot->errors.end(), [](const auto& e) { return e.empty(); });
  if (!allFit) {
    if (--shot->attemptsLeft > 0) {
      shot->clear();
      waitForPaint(shot);
      return;
    }
    for (const std::string& error : shot->errors) {
      if (!error.empty()) log(kLogPageNotCaptured, {error});
    }
  }
  compose(*shot);
  drawAlertDialogs(*shot);
  const cairo_status_t status = cairo_surface_write_to_png(shot->image, shot->path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) log(kLogScreenshotFailed, {shot->path, cairo_status_to_string(status)});
  if (shot->done) shot->done(status == CAIRO_STATUS_SUCCESS);
}

// A page's snapshot has come (or failed): it is kept, with what is wrong with it, for the capture.
void snapshotTaken(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SnapshotPart> part(static_cast<SnapshotPart*>(data));
  Screenshot& shot = *part->screenshot;
  GError* error = nullptr;
  cairo_surface_t* snapshot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  shot.snapshots[part->index] = snapshot;
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(source));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(source));
  if (!snapshot) {
    shot.errors[part->index] = error ? error->message : "no snapshot";
  } else if (cairo_image_surface_get_width(snapshot) != width || cairo_image_surface_get_height(snapshot) != height) {
    shot.errors[part->index] = "a snapshot of " + std::to_string(cairo_image_surface_get_width(snapshot)) + " x " +
                               std::to_string(cairo_image_surface_get_height(snapshot)) + " for a view of " +
                               std::to_string(width) + " x " + std::to_string(height);
  }
  if (error) g_error_free(error);
  finish(part->screenshot);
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
  shot->errors.assign(shot->pages.size(), std::string());
  shot->waiting = shot->pages.size() + 1;
  for (std::size_t i = 0; i < shot->pages.size(); ++i) {
    webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(shot->pages[i]), WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, snapshotTaken, new SnapshotPart{shot, i});
  }
  finish(shot);
}

void onAfterPaint(GdkFrameClock* clock, gpointer data) {
  const std::shared_ptr<Screenshot> shot = *static_cast<std::shared_ptr<Screenshot>*>(data);
  // A presented view on its way in or out is caught where it comes to rest, a few frames later.
  if (face() && face()->screenIsMoving()) {
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    return;
  }
  g_signal_handler_disconnect(clock, shot->paintHandler);  // frees `data`
  capture(shot);
}

// The capture waits for the next painted frame, so the layout follows the latest model changes.
void waitForPaint(const std::shared_ptr<Screenshot>& shot) {
  shot->paintHandler = g_signal_connect_data(
      shot->clock, "after-paint", G_CALLBACK(onAfterPaint), new std::shared_ptr<Screenshot>(shot),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Screenshot>*>(data); }, GConnectFlags(0));
  gtk_widget_queue_draw(shot->window);
  gdk_frame_clock_request_phase(shot->clock, GDK_FRAME_CLOCK_PHASE_PAINT);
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
  shot->clock = gtk_widget_get_frame_clock(shot->window);
  waitForPaint(shot);
}

}  // namespace platform::gtk

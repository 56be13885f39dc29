// The baseline of the start-up benchmark: the least a WebKitGTK program does to show a page. GTK, one
// window of the application's screen size with one WebKitWebView, the given file loaded; it prints
// kFinishedLine when the main frame's load has finished and exits.
//
//   bare_window INDEX_HTML

#include <cstdio>
#include <filesystem>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

// The start-up benchmark waits for this line.
constexpr const char* kFinishedLine = "bare window: load finished";
constexpr const char* kFailedLine = "bare window: load failed: %s\n";
// The application's default screen, in points (the screen_width and screen_height settings).
constexpr int kWidth = 375;
constexpr int kHeight = 667;

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::fprintf(stderr, "%s\n", kFinishedLine);
  std::fflush(stderr);
  gtk_main_quit();
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer) {
  std::fprintf(stderr, kFailedLine, error ? error->message : "unknown error");
  return FALSE;  // FINISHED still follows and ends the program
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare_window INDEX_HTML\n");
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bare_window: cannot open a display\n");
    return 1;
  }
  std::error_code ec;
  const std::filesystem::path page = std::filesystem::absolute(argv[1], ec);
  gchar* uri = g_filename_to_uri(page.c_str(), nullptr, nullptr);
  if (ec || uri == nullptr) {
    std::fprintf(stderr, "bare_window: not a usable path: %s\n", argv[1]);
    return 2;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);

  gtk_main();
  gtk_widget_destroy(window);
  return 0;
}

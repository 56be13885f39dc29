// shareclient [--answer=success|cancel|failure] SHARE-URL...
//
// The development client application of the sharing platforms: installed as the handler of their share
// schemes, it receives each share the application hands to WeChat, QQ or Sina Weibo, shows it in a
// small window with Success, Cancel and Fail buttons, and answers through the platform's answer scheme.
// With --answer, or the HYBRIDSHARE_CLIENT_ANSWER environment setting, it answers at once without a
// window (tests). Closing the window counts as cancelling.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/foundation/glib_ptr.h"
#include "tools/shareclient/received_share.h"

namespace {

constexpr const char* kUsage = "usage: shareclient [--answer=success|cancel|failure] SHARE-URL...\n";
constexpr const char* kAnswerOption = "--answer=";
constexpr const char* kNone = "(none)";
constexpr int kImageSize = 160;

// Counts the windows still open; the last window's destroy handler ends gtk_main.
int openWindows = 0;

// Returns false when no answer URL can be made under the share's scheme or when no handler opens
// it; the success line goes to stdout and is flushed at once.
bool answer(const shareclient::ReceivedShare& received, share::ShareResponseState outcome) {
  const std::optional<std::string> url = shareclient::answerURLFor(received, outcome);
  if (!url) {
    std::fprintf(stderr, "shareclient: cannot make an answer under the scheme %s\n", received.answerScheme.c_str());
    return false;
  }
  GError* rawError = nullptr;
  // GIO hands the URL to the scheme's handler as one argument; no shell parses it.
  if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &rawError)) {
    // The wrapper takes ownership of the error. A failure without a GError is reported as "no
    // handler".
    platform::GErrorPtr error(rawError);
    std::fprintf(stderr, "shareclient: cannot answer through %s: (%s); is the application registered as its handler?\n",
                 received.answerScheme.c_str(), error ? error->message : "no handler");
    return false;
  }
  std::printf("shareclient: answered %s\n", url->c_str());
  std::fflush(stdout);
  return true;
}

// Heap-owned by its window's destroy handler. The answered flag makes only the first outcome
// count, so after Success is clicked the Cancel from the window's destruction is ignored.
struct ShareWindow {
  shareclient::ReceivedShare received;
  GtkWidget* window = nullptr;
  bool answered = false;

  void finish(share::ShareResponseState outcome) {
    if (answered) return;
    answered = true;
    answer(received, outcome);
  }
};

// One per button, deleted by the destroy notify of the button's clicked handler.
struct ButtonAction {
  ShareWindow* owner;
  share::ShareResponseState outcome;
};

void addRow(GtkGrid* grid, int row, const char* name, GtkWidget* value) {
  GtkWidget* label = gtk_label_new(name);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_set_valign(label, GTK_ALIGN_START);
  gtk_grid_attach(grid, label, 0, row, 1, 1);
  gtk_widget_set_hexpand(value, TRUE);
  gtk_grid_attach(grid, value, 1, row, 1, 1);
}

GtkWidget* textValue(const std::optional<std::string>& text) {
  GtkWidget* label = gtk_label_new(text ? text->c_str() : kNone);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
  return label;
}

// A local image is shown; a web address only named.
GtkWidget* imageValue(const std::optional<std::string>& address) {
  std::error_code error;
  // Only an absolute path to an existing regular file is loaded, scaled to fit kImageSize on each
  // side with its aspect kept. A relative path, a web address or an image that fails to load is
  // shown as text.
  if (address && std::filesystem::path(*address).is_absolute() && std::filesystem::is_regular_file(*address, error)) {
    if (GdkPixbuf* pixbuf =
            gdk_pixbuf_new_from_file_at_scale(address->c_str(), kImageSize, kImageSize, TRUE, nullptr)) {
      GtkWidget* image = gtk_image_new_from_pixbuf(pixbuf);
      g_object_unref(pixbuf);
      return image;
    }
  }
  return textValue(address);
}

void onButton(GtkButton*, gpointer data) {
  auto* action = static_cast<ButtonAction*>(data);
  // The answer is given before the window is destroyed, so the destroy handler's Cancel sees the
  // share as already answered.
  action->owner->finish(action->outcome);
  gtk_widget_destroy(action->owner->window);
}

void addButton(GtkBox* box, ShareWindow* owner, const char* label, share::ShareResponseState outcome) {
  GtkWidget* button = gtk_button_new_with_label(label);
  g_signal_connect_data(
      button, "clicked", G_CALLBACK(onButton), new ButtonAction{owner, outcome},
      [](gpointer data, GClosure*) { delete static_cast<ButtonAction*>(data); }, GConnectFlags(0));
  gtk_box_pack_start(box, button, TRUE, TRUE, 0);
}

void showWindow(shareclient::ReceivedShare received) {
  // The ShareWindow lives until the window is destroyed, when the closure's destroy notify deletes
  // it.
  auto* owner = new ShareWindow{std::move(received)};
  const share::ShareRequest& request = owner->received.request;
  owner->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const std::string title = "Share to " + shareclient::platformName(request.platform);
  gtk_window_set_title(GTK_WINDOW(owner->window), title.c_str());
  gtk_container_set_border_width(GTK_CONTAINER(owner->window), 12);

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  addRow(GTK_GRID(grid), 0, "Title", textValue(request.title));
  addRow(GTK_GRID(grid), 1, "Text", textValue(request.text));
  addRow(GTK_GRID(grid), 2, "Link", textValue(request.url));
  addRow(GTK_GRID(grid), 3, "Image", imageValue(request.image));

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  addButton(GTK_BOX(buttons), owner, "Success", share::Success);
  addButton(GTK_BOX(buttons), owner, "Cancel", share::Cancel);
  addButton(GTK_BOX(buttons), owner, "Fail", share::Failure);
  gtk_grid_attach(GTK_GRID(grid), buttons, 0, 4, 2, 1);
  gtk_container_add(GTK_CONTAINER(owner->window), grid);

  // Closing the window without a button is a cancel; the owner goes with the window.
  g_signal_connect_data(
      owner->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        static_cast<ShareWindow*>(data)->finish(share::Cancel);
        if (--openWindows == 0) gtk_main_quit();
      }),
      owner, [](gpointer data, GClosure*) { delete static_cast<ShareWindow*>(data); }, GConnectFlags(0));
  ++openWindows;
  gtk_widget_show_all(owner->window);
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> answerName;
  // The environment setting is read first, so an --answer option on the command line replaces it.
  if (const char* setting = std::getenv(shareclient::kAnswerEnvironment); setting && *setting) answerName = setting;
  std::vector<std::string> urls;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind(kAnswerOption, 0) == 0) {
      answerName = argument.substr(std::string(kAnswerOption).size());
    } else if (argument.rfind("--", 0) == 0) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      urls.push_back(argument);
    }
  }
  std::optional<share::ShareResponseState> autoAnswer;
  if (answerName) {
    autoAnswer = share::answerStateNamed(*answerName);
    if (!autoAnswer) {
      std::fprintf(stderr, "shareclient: unknown answer \"%s\"\n%s", answerName->c_str(), kUsage);
      return 2;
    }
  }
  if (urls.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::vector<shareclient::ReceivedShare> shares;
  bool allRead = true;
  for (const std::string& url : urls) {
    std::string problem;
    if (auto received = shareclient::readReceivedShare(url, &problem)) {
      shares.push_back(std::move(*received));
    } else {
      // Unreadable arguments are skipped; the rest are still handled, but the exit status becomes
      // 1.
      std::fprintf(stderr, "shareclient: ignored an argument that is not a share URL: %s\n", problem.c_str());
      allRead = false;
    }
  }

  // Answering at once never initialises GTK, so it works without a display. The exit status is 0
  // only when every argument was read and every answer was opened.
  if (autoAnswer) {
    bool answeredAll = allRead;
    for (const auto& received : shares) answeredAll = answer(received, *autoAnswer) && answeredAll;
    return answeredAll ? 0 : 1;
  }
  if (shares.empty()) return 1;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "shareclient: cannot open a display; answer without a window with --answer or %s\n",
                 shareclient::kAnswerEnvironment);
    return 1;
  }
  for (auto& received : shares) showWindow(std::move(received));
  gtk_main();
  // Reached once the last window is destroyed; the status reflects only whether every argument was
  // read.
  return allRead ? 0 : 1;
}

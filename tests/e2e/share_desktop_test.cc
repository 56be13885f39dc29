// Sharing on the desktop, the whole way: the demo page opens the share menu, the GTK share sheet
// shows it, a tap on an entry hands the share to the development share client (installed for the
// test's temporary user as the handler of the platforms' share schemes), whose answer the desktop
// brings back to the running application as a later start of it (its desktop entry handles the
// answer schemes) over the test's own session bus; the toast shows and the report reaches the
// development server. The copy-link entry and the cancel button are tapped on the sheet as well.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_delegate.h"
#include "app/desktop_application.h"
#include "Plugins/Share/share_entries.h"
#include "Plugins/Share/shareplugin.h"
#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/url_session.h"
#include "platform/gtk/gtk_face.h"
#include "platform/gtk/view_renderer.h"
#include "platform/gtk/widget_tree.h"
#include "platform/share/share_library.h"
#include "platform/share/share_menu.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/toast/toast.h"
#include "platform/ui/application.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/window.h"
#include "tests/e2e/app_environment.h"
#include "tests/e2e/app_fixture.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/desktop_user.h"
#include "tools/shareclient/received_share.h"

namespace e2e {
namespace {

// What the share client answers without a window.
void answerWith(const char* outcome) { g_setenv(shareclient::kAnswerEnvironment, outcome, TRUE); }

// The label text of `widget` or of a label inside it.
bool showsText(GtkWidget* widget, const std::string& text) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget)) == text;
  if (!GTK_IS_CONTAINER(widget)) return false;
  for (GtkWidget* child : platform::gtk::childrenOf(widget)) {
    if (showsText(child, text)) return true;
  }
  return false;
}

// The mapped button under `widget` that shows `text`; nullptr when there is none.
GtkWidget* findButton(GtkWidget* widget, const std::string& text) {
  if (GTK_IS_BUTTON(widget) && gtk_widget_get_mapped(widget) && showsText(widget, text)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  for (GtkWidget* child : platform::gtk::childrenOf(widget)) {
    if (GtkWidget* found = findButton(child, text)) return found;
  }
  return nullptr;
}

// The toasts in the view tree of `view`.
void collectToasts(const std::shared_ptr<platform::View>& view, std::vector<std::shared_ptr<toast::Toast>>& found) {
  for (const auto& subview : view->subviews()) {
    if (auto shown = std::dynamic_pointer_cast<toast::Toast>(subview)) found.push_back(shown);
    collectToasts(subview, found);
  }
}

class ShareOnTheDesktop : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_getenv("DBUS_SESSION_BUS_ADDRESS")) << "run under dbus-run-session (ctest does)";
    ASSERT_NO_FATAL_FAILURE(installForTheDesktopUser());
    share::ShareLibrary::resetForTesting();
  }

  void install(const std::vector<std::string>& command) {
    std::string error;
    auto process = ChildProcess::start(command, {}, error);
    ASSERT_TRUE(process) << error;
    ASSERT_TRUE(process->waitForExit(kTimeout)) << process->transcript();
    ASSERT_EQ(process->exitCode(), 0) << process->transcript();
  }

  // Runs the application as the desktop starts it, and `scenario` once its page is ready to share:
  // the credentials registered and the share-target list fetched.
  void runApplication(const std::function<void(platform::WebView&)>& scenario) {
    const int status = runOnTheDesktop([&](app::DesktopApplication& application) {
      ASSERT_TRUE(platform::runMainUntil([] { return share::ShareLibrary::isRegistered(); }, kTimeout));
      ASSERT_TRUE(platform::runMainUntil([&] { return listFetched(); }, kTimeout)) << "no share-target list";
      application_ = &application;
      platform::WebView& view = *application.delegate()->viewController()->webView();
      // The share actions never answer the page.
      ASSERT_TRUE(evaluate(view,
                           "window.e2eAnswers = []; var native = window.bridge.callbackFromNative;"
                           "window.bridge.callbackFromNative = function (id) {"
                           "  window.e2eAnswers.push(id); return native.apply(this, arguments); }; true"));
      ASSERT_TRUE(evaluate(view, "document.getElementById('share-report-url').value = " +
                                     nlohmann::json(AppEnvironment::serverURL() + "/report").dump() + "; true"));
      scenario(view);
      EXPECT_EQ(evaluate(view, "JSON.stringify(window.e2eAnswers)"), "[]");
    });
    EXPECT_EQ(status, 0);
    application_ = nullptr;
    for (const auto& menu : share::ShareMenu::visibleMenus()) menu->cancel();
    platform::Application::shared().reset();
    platform::runMainUntilIdle();
  }

  bool listFetched() const {
    for (const std::string& line : log_.lines()) {
      if (line.starts_with("data: [")) return true;
    }
    return false;
  }

  // Clicks #`id` on the page, then waits for the share sheet.
  void openMenu(platform::WebView& view, const std::string& id) {
    ASSERT_TRUE(evaluate(view, "document.getElementById('" + id + "').click(); true"));
    ASSERT_TRUE(platform::runMainUntil([] { return !share::ShareMenu::visibleMenus().empty(); }, kTimeout));
  }

  // Taps the sheet's button that shows `title`, as the user does.
  void tap(const std::string& title) {
    GtkWidget* window = GTK_WIDGET(platform::gtk::face()->screenWindow());
    GtkWidget* button = nullptr;
    ASSERT_TRUE(platform::runMainUntil([&] { return (button = findButton(window, title)) != nullptr; }, kTimeout))
        << "no button " << title << " on the sheet";
    gtk_button_clicked(GTK_BUTTON(button));
  }

  // The toasts on screen, each drawn by the GTK face.
  std::vector<std::string> toastsOnScreen() {
    std::vector<std::shared_ptr<toast::Toast>> toasts;
    if (auto window = platform::Window::keyWindow()) collectToasts(window, toasts);
    std::vector<std::string> texts;
    for (const auto& shown : toasts) {
      auto* renderer = dynamic_cast<platform::gtk::GtkViewRenderer*>(shown->renderer());
      if (renderer && gtk_widget_get_mapped(renderer->widget())) texts.push_back(shown->text());
    }
    return texts;
  }
  bool waitForToast(const std::string& text) {
    return platform::runMainUntil(
        [&] {
          const auto texts = toastsOnScreen();
          return std::find(texts.begin(), texts.end(), text) != texts.end();
        },
        kTimeout);
  }

  // Proves that no report went out. A report is handed to the URL session when its state arrives (the
  // capture sees every request handed over), and the session starts its requests in that order: once
  // a request sent after the share has ended has been answered, a report sent before it would have
  // reached the development server too.
  void expectNoReport(const std::vector<std::string>& handed) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    platform::URLRequest later(*platform::URL::parse(AppEnvironment::serverURL() + "/appsharetype"));
    later.httpMethod = "POST";
    platform::URLSession::shared().dataTask(later, [answered](auto, auto, auto) { *answered = true; });
    ASSERT_TRUE(platform::runMainUntil([&] { return answered->load(); }, kTimeout));
    for (const std::string& url : handed) EXPECT_EQ(url.find("/report"), std::string::npos) << url;
    EXPECT_TRUE(reportLines().empty());
  }

  std::vector<std::string> reportLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : log_.lines()) {
      if (line.starts_with("devserver: POST /report")) lines.push_back(line);
    }
    return lines;
  }

  platform::LogCapture log_;
  // The running application, while a scenario runs.
  app::DesktopApplication* application_ = nullptr;
};

TEST_F(ShareOnTheDesktop, AWeChatMomentsShareEndsWithItsToastAndTheReportAtTheServer) {
  answerWith("success");
  runApplication([&](platform::WebView& view) {
    openMenu(view, "share-link");
    tap("微信朋友圈");
    EXPECT_TRUE(waitForToast("微信朋友圈分享成功")) << log_.lines().size();
    EXPECT_TRUE(platform::runMainUntil([&] { return !reportLines().empty(); }, kTimeout));
    const std::string body = R"({"article":42,"share_type":"4"})";
    EXPECT_EQ(reportLines(), std::vector<std::string>{"devserver: POST /report " + std::to_string(body.size()) +
                                                      " bytes: " + body});
    EXPECT_TRUE(share::ShareMenu::visibleMenus().empty());
  });
}

TEST_F(ShareOnTheDesktop, ACancelOnTheSheetOrInTheClientShowsNothingAndReportsNothing) {
  answerWith("cancel");
  runApplication([&](platform::WebView& view) {
    auto handed = std::make_shared<std::vector<std::string>>();
    auto handedMutex = std::make_shared<std::mutex>();
    const platform::URLRequestCapture capture([handed, handedMutex](const platform::URLRequest& request) {
      std::lock_guard lock(*handedMutex);
      handed->push_back(request.url.absoluteString());
    });
    const auto handedSoFar = [&] {
      std::lock_guard lock(*handedMutex);
      return *handed;
    };
    openMenu(view, "share-image");
    tap(share::ShareSheet::kCancelTitle);
    EXPECT_TRUE(platform::runMainUntil([] { return share::ShareMenu::visibleMenus().empty(); }, kTimeout));
    expectNoReport(handedSoFar());

    // The client's cancel comes back through the desktop like any answer.
    openMenu(view, "share-image");
    tap("QQ好友");
    EXPECT_TRUE(platform::runMainUntil([] { return share::ShareLibrary::lastAnswer().has_value(); }, kTimeout));
    platform::runMainUntilIdle();
    EXPECT_NE(share::ShareLibrary::lastAnswer()->url.find("cancel"), std::string::npos)
        << share::ShareLibrary::lastAnswer()->url;
    EXPECT_TRUE(toastsOnScreen().empty());
    expectNoReport(handedSoFar());
  });
}

TEST_F(ShareOnTheDesktop, TheSheetFitsAShortWindowWithItsEntriesScrollingAndItsCancelButtonOnScreen) {
  // A short screen, and a list of every platform and as many browser entries as a menu shows: the
  // entries' rows are taller than the room the window leaves them.
  constexpr int kShortScreenHeight = 300;
  g_setenv("HYBRIDAPP_SCREEN_HEIGHT", std::to_string(kShortScreenHeight).c_str(), TRUE);
  runApplication([&](platform::WebView& view) {
    auto service = std::dynamic_pointer_cast<shareplugin::Shareplugin>(
        application_->delegate()->viewController()->getCommandInstance("Share"));
    ASSERT_TRUE(service);
    nlohmann::json list = {"wechat", "wechatfriend", "qq", "qzone", "sinaweibo"};
    for (std::size_t i = 0; i < shareplugin::kMaxBrowserEntries; ++i) list.push_back("browser");
    service->handleListReply(list.dump(), platform::HTTPURLResponse{{}, 200, {}}, std::nullopt);
    openMenu(view, "share-link");

    GtkWidget* window = GTK_WIDGET(platform::gtk::face()->screenWindow());
    GtkWidget* cancel = nullptr;
    ASSERT_TRUE(platform::runMainUntil(
        [&] {
          cancel = findButton(window, share::ShareSheet::kCancelTitle);
          return cancel && gtk_widget_get_allocated_height(cancel) > 1;
        },
        kTimeout));
    // The sheet covers the short screen; 取消 lies inside it, not below its lower edge.
    const auto menus = share::ShareMenu::visibleMenus();
    ASSERT_EQ(menus.size(), 1u);
    const std::shared_ptr<share::ShareSheet> sheet = menus.front()->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->frame().height, kShortScreenHeight);
    auto* renderer = dynamic_cast<platform::gtk::GtkViewRenderer*>(sheet->renderer());
    ASSERT_TRUE(renderer);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(cancel, renderer->widget(), 0, 0, &x, &y));
    EXPECT_GE(y, 0);
    EXPECT_LE(y + gtk_widget_get_allocated_height(cancel), kShortScreenHeight) << "the cancel button lies below the sheet";
    // The entries scroll: the last one lies below what the sheet shows of them.
    GtkWidget* copy = findButton(window, "复制链接");
    ASSERT_TRUE(copy);
    GtkWidget* scroller = gtk_widget_get_ancestor(copy, GTK_TYPE_SCROLLED_WINDOW);
    ASSERT_TRUE(scroller);
    GtkAdjustment* rows = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
    EXPECT_GT(gtk_adjustment_get_upper(rows), gtk_adjustment_get_page_size(rows));

    tap(share::ShareSheet::kCancelTitle);
    EXPECT_TRUE(platform::runMainUntil([] { return share::ShareMenu::visibleMenus().empty(); }, kTimeout));
  });
  g_unsetenv("HYBRIDAPP_SCREEN_HEIGHT");
}

TEST_F(ShareOnTheDesktop, TheCopyLinkEntryPutsTheLinkOnTheClipboardAndShowsItsToast) {
  runApplication([&](platform::WebView& view) {
    openMenu(view, "share-link");
    tap("复制链接");
    EXPECT_TRUE(waitForToast("已复制"));
    // The desktop's clipboard, as another application reads it.
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    platform::GCharPtr text(gtk_clipboard_wait_for_text(clipboard));
    ASSERT_TRUE(text);
    EXPECT_STREQ(text.get(), "https://example.com/article/42?from=demo");
    EXPECT_TRUE(reportLines().empty());
  });
}

TEST_F(ShareOnTheDesktop, TheBrowserEntryOpensTheLinkWithTheDesktopsHandler) {
  // A recording handler of web links for the temporary user: it writes each URL it is started with.
  const std::filesystem::path data = g_getenv("XDG_DATA_HOME");
  const std::filesystem::path opened = data / "opened-links.txt";
  const std::filesystem::path recorder = data / "record-link.sh";
  ASSERT_TRUE(g_file_set_contents(recorder.c_str(), ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n").c_str(),
                                  -1, nullptr));
  std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(data / "applications");
  const std::string entry = "[Desktop Entry]\nType=Application\nName=Link recorder\nExec=" + recorder.string() +
                            " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n";
  ASSERT_TRUE(g_file_set_contents((data / "applications" / "link-recorder.desktop").c_str(), entry.c_str(), -1, nullptr));
  install({"xdg-mime", "default", "link-recorder.desktop", "x-scheme-handler/http", "x-scheme-handler/https"});

  runApplication([&](platform::WebView& view) {
    openMenu(view, "share-link");
    tap("浏览器");
    std::string lines;
    EXPECT_TRUE(platform::runMainUntil(
        [&] {
          platform::GCharPtr text;
          gchar* read = nullptr;
          if (g_file_get_contents(opened.c_str(), &read, nullptr, nullptr)) text.reset(read);
          lines = text ? text.get() : "";
          return !lines.empty();
        },
        kTimeout))
        << "the desktop's handler of web links was not started";
    // The demo's link base with the browser's share-type code, exactly.
    EXPECT_EQ(lines, "https://example.com/article/42?from=demo&yv_share_type=99999\n");
    EXPECT_TRUE(platform::runMainUntil([] { return share::ShareMenu::visibleMenus().empty(); }, kTimeout));
    EXPECT_TRUE(reportLines().empty());
  });
}

}  // namespace
}  // namespace e2e

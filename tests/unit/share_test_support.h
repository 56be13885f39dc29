#pragma once

// What the sharing tests share: a registration of the three families with identifiers, a desktop whose
// installed client applications a test chooses, and a window whose web view a share bridge service is
// attached to.

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/main_queue.h"
#include "platform/foundation/url.h"
#include "platform/share/client_shares.h"
#include "platform/share/share_connector.h"
#include "platform/share/share_library.h"
#include "platform/share/share_menu.h"
#include "platform/share/share_url_format.h"
#include "platform/toast/toast.h"
#include "platform/ui/application.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "tests/support/recording_opener.h"

namespace sharetest {

// Identifiers of the registration and the answer schemes they make.
inline constexpr const char* kWeChatAppId = "wx1234";
inline constexpr const char* kQQAppId = "5678";
inline constexpr const char* kWeiboAppKey = "Key9";
inline constexpr const char* kWeChatAnswerScheme = "wx1234";
inline constexpr const char* kQQAnswerScheme = "qq5678";
inline constexpr const char* kWeiboAnswerScheme = "wbkey9";

// Registers WeChat, QQ and Sina Weibo with identifiers; the families in `link` are linked.
inline void registerFamilies(std::initializer_list<int> link = {share::WeChatFamily, share::QQFamily,
                                                                  share::SinaWeibo}) {
  const std::vector<int> linked(link);
  share::ShareLibrary::registerApp(
      "0123456789abc", {23, 22, 998, 1},
      [&](int family) {
        if (std::find(linked.begin(), linked.end(), family) == linked.end()) return;
        if (family == share::WeChatFamily) share::ShareConnector::connectWeChat(share::kWeChatClient);
        if (family == share::QQFamily) share::ShareConnector::connectQQ(share::kQQApiClient, share::kQQSignInClient);
        if (family == share::SinaWeibo) share::ShareConnector::connectSinaWeibo(share::kWeiboClient);
      },
      [](int family, share::FamilyConfiguration& config) {
        if (family == share::WeChatFamily) share::ShareLibrary::setupWeChat(config, kWeChatAppId, "secret");
        if (family == share::QQFamily) share::ShareLibrary::setupQQ(config, kQQAppId, "key", "both");
        if (family == share::SinaWeibo) {
          share::ShareLibrary::setupSinaWeibo(config, kWeiboAppKey, "s", "http://r.example", "both");
        }
      });
}

// The desktop: a handler exists for the schemes in `installed`; every URL opened is recorded, and
// opening fails for a scheme without a handler.
class DesktopOpener : public platform::URLOpener {
 public:
  explicit DesktopOpener(std::set<std::string> schemes = {share::kWeChatShareScheme, share::kQQShareScheme,
                                                            share::kSinaWeiboShareScheme})
      : installed(std::move(schemes)) {}
  bool canOpenURL(const platform::URL& url) override { return installed.contains(url.scheme()); }
  bool openURL(const platform::URL& url) override {
    if (!canOpenURL(url)) return false;
    opened.push_back(url.absoluteString());
    return true;
  }
  void claimScheme(const std::string& scheme) override { claimed.push_back(scheme); }
  std::set<std::string> installed;
  std::vector<std::string> opened;
  std::vector<std::string> claimed;
};

// A fresh sharing library and application for each test, with the library's open-URL hook attached,
// all three families registered and every client installed (a test changes what it needs).
class ShareFixture : public testing::Test {
 protected:
  void SetUp() override {
    platform::runMainUntilIdle();
    share::ShareLibrary::resetForTesting();
    share::ClientShares::main().resetForTesting();
    platform::Application::shared().reset();
    share::ShareLibrary::installOpenURLHook();
    platform::Application::shared().setDelegate(std::make_shared<platform::ApplicationDelegate>());
    registerFamilies();
  }
  void TearDown() override {
    for (const auto& menu : share::ShareMenu::visibleMenus()) menu->cancel();
    platform::runMainUntilIdle();
    share::ClientShares::main().resetForTesting();
    platform::Application::shared().reset();
    share::ShareLibrary::resetForTesting();
  }

  // Delivers a URL as the desktop delivers one opened into the application.
  static void deliver(const std::string& url) {
    platform::Application::shared().deliverOpenURL(platform::URL::parse(url), "", nullptr);
  }

  std::shared_ptr<DesktopOpener> desktop = std::make_shared<DesktopOpener>();
  testsupport::ScopedURLOpener useDesktop{desktop};
};

// A key window of 375 x 667 points whose root screen holds a web view below a 20-point strip.
struct ScreenWithWebView {
  ScreenWithWebView() {
    window->setRootViewController(root);
    webView->setFrame({0, 20, 375, 647});
    root->view()->addSubview(webView);
    window->makeKeyAndVisible();
  }
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, 375, 667});
  std::shared_ptr<platform::ViewController> root = std::make_shared<platform::ViewController>();
  std::shared_ptr<platform::WebView> webView = platform::WebView::create({});
};

// The toasts in `view` and its subviews, in the order they were added.
inline std::vector<std::shared_ptr<toast::Toast>> toastsIn(const std::shared_ptr<platform::View>& view) {
  std::vector<std::shared_ptr<toast::Toast>> toasts;
  if (!view) return toasts;
  for (const auto& subview : view->subviews()) {
    if (auto shown = std::dynamic_pointer_cast<toast::Toast>(subview)) toasts.push_back(shown);
    for (auto& inner : toastsIn(subview)) toasts.push_back(std::move(inner));
  }
  return toasts;
}

// The texts of the toasts in `view` and its subviews, in the order they were added.
inline std::vector<std::string> toastTexts(const std::shared_ptr<platform::View>& view) {
  std::vector<std::string> texts;
  for (const auto& shown : toastsIn(view)) texts.push_back(shown->text());
  return texts;
}

}  // namespace sharetest

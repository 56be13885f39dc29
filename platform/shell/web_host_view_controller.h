#pragma once

// The view controller that hosts the web application: a web view over its whole view, and the bridge
// between the page and the bridge services. The services live in its plugin container
// (plugin_container.h); what its web view may load, its navigation policy decides
// (navigation_policy.h).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/url.h"
#include "platform/shell/config_file.h"
#include "platform/shell/navigation_policy.h"
#include "platform/shell/plugin_container.h"
#include "platform/shell/screen_orientation_delegate.h"
#include "platform/shell/web_view_delegate_filter.h"
#include "platform/shell/whitelist.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

namespace shell {

class BridgeMessageGate;
class BridgePlugin;
class CommandDelegate;
class CommandDelegateImpl;
class CommandQueue;

class WebHostViewController : public platform::ViewController,
                              public platform::WebViewDelegate,
                              public ScreenOrientationDelegate {
 public:
  static constexpr const char* wwwFolderName = "www";

  // Makes the controller's command delegate and command queue. An application that has classes of its
  // own for them supplies a factory that makes those.
  class CommandFactory {
   public:
    virtual ~CommandFactory() = default;
    virtual std::shared_ptr<CommandDelegateImpl> makeCommandDelegate(WebHostViewController& controller) const;
    virtual std::shared_ptr<CommandQueue> makeCommandQueue(std::weak_ptr<CommandDelegate> commandDelegate) const;
  };

  // Creates the command delegate and queue with `factory`, subscribes to the application's
  // notifications and reads config.xml of the main bundle. Make it with std::make_shared: services
  // reach it through a weak pointer.
  explicit WebHostViewController(const CommandFactory& factory = CommandFactory());
  ~WebHostViewController() override;

  // Builds the web view over the whole view, with the bridge and the preferences.
  void loadView() override;
  // Makes the start-up services, then loads the start page.
  void viewDidLoad() override;

  // Every event of the main web view reaches these through the WebViewDelegateFilter; a derived
  // controller overrides them and calls these.
  bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView,
                                                       const platform::URLRequest& request,
                                                       platform::NavigationType type) override;
  void webViewDidStartLoad(platform::WebView& webView) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

  // The rotation questions, answered from the "Orientation" preference ("portrait", "landscape" or,
  // by default, every orientation).
  unsigned supportedInterfaceOrientations() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
  bool shouldAutorotate() override;

  std::shared_ptr<platform::WebView> webView() const { return webView_; }
  std::shared_ptr<CommandDelegate> commandDelegate() const;
  std::shared_ptr<CommandQueue> commandQueue() const { return commandQueue_; }
  // Class name -> service object.
  const std::map<std::string, std::shared_ptr<BridgePlugin>>& pluginObjects() const {
    return plugins_.pluginObjects();
  }
  const ShellConfig& configuration() const { return config_; }
  const std::string& startPage() const { return config_.startPage; }
  // Preferences, names in lower case.
  const std::map<std::string, std::string>& settings() const { return config_.settings; }
  const Whitelist& whitelist() const { return navigationPolicy_.whitelist(); }
  // The agent the shell's web view sends: the default one, or as the "OverrideUserAgent" and
  // "AppendUserAgent" preferences make it.
  const std::string& userAgent() const { return userAgent_; }
  // The start page as a URL: a file URL below the bundle's www/ (or the configured absolute URL).
  std::optional<platform::URL> appURL() const;
  // The service object for `serviceName` (compared without case), made and initialised on first use;
  // nullptr when config.xml maps no class to it or the class is not registered.
  std::shared_ptr<BridgePlugin> getCommandInstance(const std::string& serviceName);
  // True once the main web view has finished its first page. Each finished page is also posted as
  // kPageDidLoadNotification once the shell has handled it.
  bool pageDidLoad() const { return pageDidLoad_; }

 protected:
  // Replaces the configuration read at construction (tests, or a controller with its own file).
  void setConfiguration(ShellConfig config);

 private:
  void applyPreferences(platform::WebView& webView);
  void loadStartPage();
  void releaseUserAgentLock();
  void handleOpenURLNotification(const platform::Notification& notification);
  void deliverOpenURLToPage(const platform::URL& url);
  void fireDocumentEvent(const char* name);

  ShellConfig config_;
  NavigationPolicy navigationPolicy_;
  std::string userAgent_;
  std::shared_ptr<CommandDelegateImpl> commandDelegate_;
  std::shared_ptr<CommandQueue> commandQueue_;
  // Shared with the web view's message handler, which may outlive the controller.
  std::shared_ptr<BridgeMessageGate> bridgeGate_;
  std::shared_ptr<platform::WebView> webView_;
  WebViewDelegateFilter webViewDelegate_{static_cast<platform::WebViewDelegate*>(this)};
  PluginContainer plugins_;
  std::vector<platform::Observation> observations_;
  long userAgentLockToken_ = 0;
  bool pageDidLoad_ = false;
  std::optional<platform::URL> pendingOpenURL_;
};

}  // namespace shell

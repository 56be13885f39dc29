/*
 * Runs the hosting controller through its life. Construction reads config.xml and subscribes to
 * the application's notifications. loadView builds the web view with the bridge message handler
 * and user script. viewDidLoad makes the start-up services and, once it holds the user-agent lock,
 * sets the agent and loads the start page. A finished or failed load releases the lock. Open-URL
 * requests reach the services at once, but reach the page only after it has loaded; pause and
 * resume also reach only a loaded page.
 */
#include "platform/shell/web_host_view_controller.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/shell/bridge_message_gate.h"
#include "platform/shell/bridge_plugin.h"
#include "platform/shell/bridge_script.h"
#include "platform/shell/command_delegate_impl.h"
#include "platform/shell/command_queue.h"
#include "platform/shell/notifications.h"
#include "platform/shell/plugin_registry.h"
#include "platform/shell/script_literal.h"
#include "platform/shell/user_agent_util.h"
#include "platform/ui/application.h"

namespace shell {
namespace {

constexpr const char* kLogNoConfig = "ERROR: config.xml is missing from the bundle; the shell runs without services";
constexpr const char* kLogStartPageMissing = "ERROR: Start Page at '%@' was not found.";
constexpr const char* kLogLoadFailed = "Failed to load webpage with error: %@";

constexpr const char* kStartPageMissingHTML =
    "<html><body><p>The start page of the web application was not found.</p></body></html>";

constexpr const char* kPreferenceOverrideUserAgent = "OverrideUserAgent";
constexpr const char* kPreferenceAppendUserAgent = "AppendUserAgent";
constexpr const char* kPreferenceOrientation = "Orientation";
constexpr const char* kOrientationPortrait = "portrait";
constexpr const char* kOrientationLandscape = "landscape";

// Pages receive these when the application goes to the background and comes back.
constexpr const char* kPageEventPause = "pause";
constexpr const char* kPageEventResume = "resume";

}  // namespace

std::shared_ptr<CommandDelegateImpl> WebHostViewController::CommandFactory::makeCommandDelegate(
    WebHostViewController& controller) const {
  return std::make_shared<CommandDelegateImpl>(&controller);
}

std::shared_ptr<CommandQueue> WebHostViewController::CommandFactory::makeCommandQueue(
    std::weak_ptr<CommandDelegate> commandDelegate) const {
  return std::make_shared<CommandQueue>(std::move(commandDelegate));
}

WebHostViewController::WebHostViewController(const CommandFactory& factory)
    : plugins_([this](BridgePlugin& plugin) {
        plugin.attach(webView_, std::static_pointer_cast<WebHostViewController>(weak_from_this().lock()),
                      commandDelegate_);
      }) {
  commandDelegate_ = factory.makeCommandDelegate(*this);
  // The queue is given the delegate, so the delegate has to be made first.
  commandQueue_ = factory.makeCommandQueue(commandDelegate_);
  bridgeGate_ = std::make_shared<BridgeMessageGate>();

  auto& center = platform::NotificationCenter::defaultCenter();
  // The observers run on the posting thread; the application posts these on the main thread.
  observations_.push_back(center.observe(platform::kApplicationWillTerminateNotification, [this](const auto&) {
    plugins_.forEach("onAppTerminate", [](BridgePlugin& plugin) { plugin.onAppTerminate(); });
  }));
  observations_.push_back(
      center.observe(platform::kApplicationDidReceiveMemoryWarningNotification, [this](const auto&) {
        plugins_.forEach("onMemoryWarning", [](BridgePlugin& plugin) { plugin.onMemoryWarning(); });
      }));
  observations_.push_back(center.observe(platform::kApplicationDidEnterBackgroundNotification,
                                         [this](const auto&) { fireDocumentEvent(kPageEventPause); }));
  observations_.push_back(center.observe(platform::kApplicationWillEnterForegroundNotification,
                                         [this](const auto&) { fireDocumentEvent(kPageEventResume); }));
  observations_.push_back(center.observe(kOpenURLNotification, [this](const platform::Notification& n) {
    handleOpenURLNotification(n);
  }));

  std::optional<ShellConfig> config;
  if (auto path = platform::Bundle::main().pathForResource("config", "xml")) {
    config = readConfigFile(*path);
  } else {
    platform::log(kLogNoConfig);
  }
  // setConfiguration runs in both cases, so the navigation policy, the service map and the agent
  // are built either from the file or from a default-made ShellConfig.
  setConfiguration(config.value_or(ShellConfig{}));
}

WebHostViewController::~WebHostViewController() {
  // Frees the lock if the first page never finished, so waiters such as the in-app browser are not
  // left queued behind a controller that is gone.
  releaseUserAgentLock();
  commandDelegate_->detach();
  // Clears the delegate only while it still points at this controller's filter, because the filter
  // is destroyed with the controller while the shared web view may live on.
  if (webView_ && webView_->delegate() == &webViewDelegate_) webView_->setDelegate(nullptr);
}

void WebHostViewController::setConfiguration(ShellConfig config) {
  config_ = std::move(config);
  // Rebuilt from the new hosts on every call, so replacing the configuration also replaces the
  // navigation rules.
  navigationPolicy_ = NavigationPolicy(Whitelist(config_.whitelistHosts));
  plugins_.setPluginsMap(config_.pluginsMap);
  // An override wins outright; AppendUserAgent is used only when there is no override, and an
  // empty value counts as absent. For example, no override and AppendUserAgent "Foo" give the
  // default agent followed by " Foo".
  if (auto override = config_.setting(kPreferenceOverrideUserAgent); override && !override->empty()) {
    userAgent_ = *override;
  } else {
    userAgent_ = UserAgentUtil::originalUserAgent();
    if (auto append = config_.setting(kPreferenceAppendUserAgent); append && !append->empty()) {
      userAgent_ += " " + *append;
    }
  }
}

std::shared_ptr<CommandDelegate> WebHostViewController::commandDelegate() const { return commandDelegate_; }

void WebHostViewController::loadView() {
  platform::ViewController::loadView();
  const std::shared_ptr<platform::View> root = view();
  webView_ = platform::WebView::create(root->bounds());
  webView_->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleHeight);
  webView_->setBackgroundColor(platform::Color::white());
  // The filter, not the controller, is registered as the delegate; it passes events on to this
  // controller's overrides.
  webView_->setDelegate(&webViewDelegate_);
  // The settings come from config_, so a configuration must be set before loadView for it to
  // affect them.
  applyPreferences(*webView_);

  // The handler holds the queue and the delegate weakly: a page message that arrives while the
  // controller goes away finds nothing to run. Only messages with the secret of the top frame's bridge
  // script are read; the answers their calls give meanwhile travel back as the message's reply (a
  // refused message's reply is null, as is that of a message whose calls have not answered yet).
  std::weak_ptr<CommandQueue> queue = commandQueue_;
  std::weak_ptr<CommandDelegateImpl> delegate = commandDelegate_;
  webView_->addScriptMessageHandler(
      kBridgeMessageHandlerName, platform::WebView::ScriptMessageReplyHandler(
                                     [queue, delegate, gate = bridgeGate_](const nlohmann::json& body,
                                                                           platform::ScriptMessageReply reply) {
                                       const nlohmann::json* calls = gate->admit(body);
                                       auto q = queue.lock();
                                       auto d = delegate.lock();
                                       if (!calls || !q || !d) return;
                                       // The reply goes to the delegate before the batch is
                                       // queued, so answers from calls that finish at once can
                                       // travel back in it.
                                       d->answerThrough(std::move(reply));
                                       q->enqueueCommandBatch(*calls);
                                       // A batch with no call to run leaves the queue as it was.
                                       if (q->pendingCount() == 0 && !q->currentlyExecuting()) d->sendReplies();
                                     }));
  // This comes from the same gate as the handler, so the script the page gets and the check made
  // on its messages agree.
  webView_->addUserScript(bridgeGate_->bridgeScript());
  // From here on, an agent set under the lock also reaches this web view, and one already set is
  // applied at once.
  UserAgentUtil::attachWebView(webView_);
  root->addSubview(webView_);
}

void WebHostViewController::applyPreferences(platform::WebView& webView) {
  platform::WebViewSettings s = webView.settings();
  // Each preference falls back to the web view's own current value when config.xml does not set
  // it.
  s.scalesPageToFit = config_.boolSetting("EnableViewportScale", s.scalesPageToFit);
  s.allowsInlineMediaPlayback = config_.boolSetting("AllowInlineMediaPlayback", s.allowsInlineMediaPlayback);
  s.mediaPlaybackRequiresUserAction =
      config_.boolSetting("MediaPlaybackRequiresUserAction", s.mediaPlaybackRequiresUserAction);
  s.mediaPlaybackAllowsAirPlay = config_.boolSetting("MediaPlaybackAllowsAirPlay", s.mediaPlaybackAllowsAirPlay);
  s.keyboardDisplayRequiresUserAction =
      config_.boolSetting("KeyboardDisplayRequiresUserAction", s.keyboardDisplayRequiresUserAction);
  s.suppressesIncrementalRendering =
      config_.boolSetting("SuppressesIncrementalRendering", s.suppressesIncrementalRendering);
  // Inverted: DisallowOverscroll true turns bouncing off, and without the preference bouncing
  // keeps its current value.
  s.bounces = !config_.boolSetting("DisallowOverscroll", !s.bounces);
  webView.setSettings(s);
}

void WebHostViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  // Start-up services are made before the lock is requested, so they exist before the start page
  // can load; names that config.xml does not map are logged and skipped.
  for (const std::string& service : config_.startupPluginNames) getCommandInstance(service);

  // The web view's agent is set under the process-wide lock, which the shell keeps until its first
  // page has finished or failed; the in-app browser waits for it before it sets an agent of its own.
  UserAgentUtil::acquireLock([this, alive = weak_from_this()](long token) {
    if (alive.expired()) {
      // A token granted to a controller that no longer exists is released at once, so the next
      // waiter is not stuck.
      UserAgentUtil::releaseLock(&token);
      return;
    }
    userAgentLockToken_ = token;
    // The agent is set before the load, so the start page's first request goes out with it on
    // every attached web view.
    UserAgentUtil::setUserAgent(userAgent_, token);
    loadStartPage();
  });
}

std::optional<platform::URL> WebHostViewController::appURL() const {
  const std::string& page = config_.startPage;
  // A start page with a scheme is used as given; anything else is a path below the bundle's www
  // folder. For example, "index.html?x=1#top" gives the file "index.html" and the suffix
  // "?x=1#top".
  if (auto absolute = platform::URL::parse(page); absolute && !absolute->scheme().empty()) return absolute;
  // The start page may carry a query or a fragment; only the part before them names the file.
  const std::size_t cut = page.find_first_of("?#");
  const std::string file = page.substr(0, cut);
  const std::string suffix = cut == std::string::npos ? "" : page.substr(cut);
  const std::filesystem::path path = platform::Bundle::main().resourcePath() / wwwFolderName / file;
  std::error_code ec;
  // A missing file, or an error while checking, gives nothing, and loadStartPage then shows the
  // built-in error page.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const std::filesystem::path absolutePath = std::filesystem::absolute(path, ec);
  // lexically_normal folds "." and ".." parts out of the path before it becomes a file URL.
  const platform::URL fileURL = platform::URL::fileURL(absolutePath.lexically_normal().string());
  if (suffix.empty()) return fileURL;
  // The suffix is added to the URL text and the whole is parsed again; a result that does not
  // parse gives nothing.
  return platform::URL::parse(fileURL.absoluteString() + suffix);
}

void WebHostViewController::loadStartPage() {
  // There is nothing to load into before loadView has run.
  if (!webView_) return;
  if (auto url = appURL()) {
    webView_->loadRequest(platform::URLRequest(*url));
    return;
  }
  platform::log(kLogStartPageMissing, {std::string(wwwFolderName) + "/" + config_.startPage});
  // This page takes the start page's place, and when it finishes it still releases the lock.
  webView_->loadHTMLString(kStartPageMissingHTML, std::nullopt);
}

std::shared_ptr<BridgePlugin> WebHostViewController::getCommandInstance(const std::string& serviceName) {
  return plugins_.getCommandInstance(serviceName);
}

bool WebHostViewController::webViewShouldStartLoadWithRequestNavigationType(platform::WebView& /*webView*/,
                                                                           const platform::URLRequest& request,
                                                                           platform::NavigationType type) {
  // Every decision about whether a load may start is left to the policy built in setConfiguration.
  return navigationPolicy_.shouldStartLoad(request, type);
}

void WebHostViewController::webViewDidStartLoad(platform::WebView& /*webView*/) {
  // pageDidStart on the gate and onReset on every service run for each page start, not only for
  // the first one.
  bridgeGate_->pageDidStart();
  plugins_.forEach("onReset", [](BridgePlugin& plugin) { plugin.onReset(); });
}

void WebHostViewController::webViewDidFinishLoad(platform::WebView& /*webView*/) {
  // Only the first finish finds a token to release; later calls see 0 and do nothing.
  releaseUserAgentLock();
  pageDidLoad_ = true;
  // A URL that arrived before the first page is delivered now, before kPageDidLoadNotification is
  // posted.
  if (pendingOpenURL_) {
    const platform::URL url = *pendingOpenURL_;
    pendingOpenURL_.reset();
    deliverOpenURLToPage(url);
  }
  if (webView_) platform::NotificationCenter::defaultCenter().post(kPageDidLoadNotification, webView_);
}

void WebHostViewController::webViewDidFailLoadWithError(platform::WebView& /*webView*/,
                                                        const platform::Error& error) {
  // A failed start page also frees the lock, but pageDidLoad_ stays false, so pause, resume and
  // open-URL text still wait for a page that loads.
  releaseUserAgentLock();
  platform::log(kLogLoadFailed, {platform::textOf(error)});
}

void WebHostViewController::releaseUserAgentLock() { UserAgentUtil::releaseLock(&userAgentLockToken_); }

void WebHostViewController::handleOpenURLNotification(const platform::Notification& notification) {
  const platform::URL* url = notification.objectAs<platform::URL>();
  if (!url || !url->isValid()) return;
  // The services hear every valid URL at once, whether or not the page has loaded.
  plugins_.forEach("handleOpenURL", [url](BridgePlugin& plugin) { plugin.handleOpenURL(*url); });
  if (pageDidLoad_) {
    deliverOpenURLToPage(*url);
  } else {
    // Only the latest URL matters to a page that has not loaded yet.
    pendingOpenURL_ = *url;
  }
}

// The URL reaches the page only as a scriptLiteral string, and nothing happens when the page
// defines no window.handleOpenURL function.
void WebHostViewController::deliverOpenURLToPage(const platform::URL& url) {
  // The page's handler runs in a task of its own, so that a failing handler cannot break the caller.
  commandDelegate_->evalJs("(function(u){if(typeof window.handleOpenURL==='function'){setTimeout(function(){"
                           "window.handleOpenURL(u);},0);}})(" +
                           scriptLiteral(url.absoluteString()) + ");");
}

void WebHostViewController::fireDocumentEvent(const char* name) {
  // Events that come before the first page has finished are dropped, not queued.
  if (!pageDidLoad_) return;
  commandDelegate_->evalJs("window.bridge&&window.bridge.fireDocumentEvent(" + scriptLiteral(name) + ");");
}

unsigned WebHostViewController::supportedInterfaceOrientations() {
  // Compared in lower case, so "Portrait" counts as portrait; any other value, or none, allows all
  // four orientations.
  const std::string orientation = lowercased(config_.setting(kPreferenceOrientation).value_or(""));
  if (orientation == kOrientationPortrait) {
    return platform::orientationMaskOf(platform::kOrientationPortrait) |
           platform::orientationMaskOf(platform::kOrientationPortraitUpsideDown);
  }
  if (orientation == kOrientationLandscape) {
    return platform::orientationMaskOf(platform::kOrientationLandscapeLeft) |
           platform::orientationMaskOf(platform::kOrientationLandscapeRight);
  }
  return platform::orientationMaskOf(platform::kOrientationPortrait) |
         platform::orientationMaskOf(platform::kOrientationPortraitUpsideDown) |
         platform::orientationMaskOf(platform::kOrientationLandscapeLeft) |
         platform::orientationMaskOf(platform::kOrientationLandscapeRight);
}

bool WebHostViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) {
  // For example, with "landscape" set, the portrait mask shares no bit with the two landscape
  // masks, so a portrait orientation gives false.
  return (supportedInterfaceOrientations() & platform::orientationMaskOf(orientation)) != 0;
}

bool WebHostViewController::shouldAutorotate() { return true; }

}  // namespace shell

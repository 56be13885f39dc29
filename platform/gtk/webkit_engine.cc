#include "platform/gtk/webkit_engine.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/foundation/log.h"
#include "platform/gtk/load_error.h"
#include "platform/gtk/web_context.h"
#include "platform/gtk/webkit_workarounds.h"

namespace platform::gtk {
namespace {

inline constexpr const char* kLogBodyNotSent =
    "WebKitEngine: %@ %@: this engine loads with GET and cannot send a body; loading it without";
inline constexpr const char* kLogBadMessage = "WebKitEngine: message to handler %@ is not JSON; dropped";
inline constexpr const char* kLogHandlerTaken = "WebKitEngine: script message handler %@ is already registered";
inline constexpr const char* kScriptMessageSignal = "script-message-received::";
inline constexpr const char* kBlankPage = "about:blank";

std::map<const View*, WebKitEngine*>& engines() {
  static std::map<const View*, WebKitEngine*> registry;
  return registry;
}

std::function<void(View&, WebKitEngine&)>& creationObserver() {
  static std::function<void(View&, WebKitEngine&)> observer;
  return observer;
}

NavigationType navigationTypeOf(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::FormResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER: return NavigationType::Other;
  }
  return NavigationType::Other;
}

// A navigation to the same document (only the fragment differs) loads nothing and never commits.
bool isSameDocument(const std::string& from, const std::string& to) {
  const auto hash = to.find('#');
  if (hash == std::string::npos || from.empty()) return false;
  return from.substr(0, from.find('#')) == to.substr(0, hash);
}

// The text form of a script's result: a string as itself, any other value as JSON text; nothing for
// undefined, or for a value JSON cannot express (a function).
std::optional<std::string> textOfResult(JSCValue* value) {
  if (value == nullptr || jsc_value_is_undefined(value)) return std::nullopt;
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    return std::string(text ? text.get() : "");
  }
  GCharPtr json(jsc_value_to_json(value, 0));
  if (!json) return std::nullopt;
  return std::string(json.get());
}

struct ScriptHandlerData {
  WebKitEngine* engine;
  std::string name;
};

struct EvaluationData {
  std::weak_ptr<WebKitEngine*> engine;
  std::function<void(std::optional<std::string>)> finish;
};

}  // namespace

// Trampolines from GObject signals into the engine.
struct WebKitEngineSignals {
  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer engine) {
    return static_cast<WebKitEngine*>(engine)->decidePolicy(decision, type) ? TRUE : FALSE;
  }
  static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer engine) {
    static_cast<WebKitEngine*>(engine)->loadChanged(event);
  }
  static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer engine) {
    return static_cast<WebKitEngine*>(engine)->loadFailed(*error) ? TRUE : FALSE;
  }
  static void resourceLoadStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request,
                                  gpointer engine) {
    static_cast<WebKitEngine*>(engine)->resourceLoadStarted(resource, request);
  }
  static void scriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* handler = static_cast<ScriptHandlerData*>(data);
    handler->engine->scriptMessage(handler->name, result);
  }
};

WebKitEngine::WebKitEngine(WebView& model, WebEngineClient& client)
    : model_(model),
      client_(client),
      contentManager_(webkit_user_content_manager_new()),
      cancellable_(g_cancellable_new()),
      self_(std::make_shared<WebKitEngine*>(this)) {
  WebContext::syncWithFoundation();
  // Each view has settings of its own, so a user agent set for one applies to no other.
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webView_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", WebContext::shared(), "user-content-manager", contentManager_.get(),
      "settings", settings.get(), nullptr))));
  g_signal_connect(webView_.get(), "decide-policy", G_CALLBACK(WebKitEngineSignals::decidePolicy), this);
  g_signal_connect(webView_.get(), "load-changed", G_CALLBACK(WebKitEngineSignals::loadChanged), this);
  g_signal_connect(webView_.get(), "load-failed", G_CALLBACK(WebKitEngineSignals::loadFailed), this);
  g_signal_connect(webView_.get(), "resource-load-started", G_CALLBACK(WebKitEngineSignals::resourceLoadStarted),
                   this);
  engines()[&model_] = this;
  if (creationObserver()) creationObserver()(model_, *this);
}

WebKitEngine::~WebKitEngine() {
  engines().erase(&model_);
  self_.reset();
  g_cancellable_cancel(cancellable_.get());
  g_signal_handlers_disconnect_by_data(webView_.get(), this);
  for (gulong id : contentManagerHandlers_) g_signal_handler_disconnect(contentManager_.get(), id);
  for (const std::string& name : messageHandlers_)
    webkit_user_content_manager_unregister_script_message_handler(contentManager_.get(), name.c_str());
  webkit_web_view_stop_loading(webView_.get());
  // Takes the widget out of whatever container the face put it in; our reference goes with webView_.
  gtk_widget_destroy(GTK_WIDGET(webView_.get()));
}

WebKitEngine* WebKitEngine::of(const View& view) {
  const auto it = engines().find(&view);
  return it == engines().end() ? nullptr : it->second;
}

void WebKitEngine::setCreationObserver(std::function<void(View&, WebKitEngine&)> observer) {
  creationObserver() = std::move(observer);
}

// Loading ---------------------------------------------------------------------------------------------

void WebKitEngine::startPageLoad(const std::string& url) {
  classifier_.expectPageNavigation(url);
  awaitingCommit_ = true;
}

void WebKitEngine::loadRequest(const URLRequest& request) {
  const std::string& url = request.url.absoluteString();
  if (request.httpMethod != "GET" || request.httpBody) {
    static_assert(!workarounds::kRequestBodySupported);
    log(kLogBodyNotSent, {request.httpMethod, url});
  }
  startPageLoad(url);
  GObjectPtr<WebKitURIRequest> uriRequest(webkit_uri_request_new(url.c_str()));
  webkit_web_view_load_request(webView_.get(), uriRequest.get());
}

void WebKitEngine::loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) {
  const bool hasBase = baseURL && baseURL->isValid();
  startPageLoad(hasBase ? baseURL->absoluteString() : kBlankPage);
  webkit_web_view_load_html(webView_.get(), html.c_str(), hasBase ? baseURL->absoluteString().c_str() : nullptr);
}

void WebKitEngine::stopLoading() { webkit_web_view_stop_loading(webView_.get()); }

void WebKitEngine::goBack() {
  WebKitBackForwardListItem* item = webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(webView_.get()));
  if (!item) return;
  classifier_.expectPageNavigation(webkit_back_forward_list_item_get_uri(item));
  webkit_web_view_go_back(webView_.get());
}

void WebKitEngine::goForward() {
  WebKitBackForwardListItem* item =
      webkit_back_forward_list_get_forward_item(webkit_web_view_get_back_forward_list(webView_.get()));
  if (!item) return;
  classifier_.expectPageNavigation(webkit_back_forward_list_item_get_uri(item));
  webkit_web_view_go_forward(webView_.get());
}

bool WebKitEngine::canGoBack() const { return webkit_web_view_can_go_back(webView_.get()); }
bool WebKitEngine::canGoForward() const { return webkit_web_view_can_go_forward(webView_.get()); }
bool WebKitEngine::isLoading() const { return webkit_web_view_is_loading(webView_.get()); }

std::optional<URL> WebKitEngine::currentURL() const {
  const gchar* uri = webkit_web_view_get_uri(webView_.get());
  if (!uri || !*uri) return std::nullopt;
  return URL::parse(uri);
}

// Navigation decisions -------------------------------------------------------------------------------

bool WebKitEngine::decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      break;  // WebKit's default: no new window is opened, since the engine creates none
  }
  return false;
}

bool WebKitEngine::askClient(const PendingNavigation& navigation, bool mainFrame) {
  URLRequest request;
  request.url = URL::parse(navigation.url).value_or(URL());
  request.mainFrame = mainFrame;
  request.mainDocumentURL = mainFrame ? request.url : URL::parse(pageURL_).value_or(URL());
  return client_.engineShouldStartLoad(request, navigation.type);
}

bool WebKitEngine::decideNavigation(WebKitNavigationPolicyDecision* decision) {
  static_assert(!workarounds::kNavigationActionKnowsItsFrame);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  PendingNavigation navigation{uri ? uri : "", navigationTypeOf(webkit_navigation_action_get_navigation_type(action)),
                               webkit_navigation_action_is_redirect(action) != FALSE};
  const std::weak_ptr<WebKitEngine*> alive = self_;
  auto answer = [&](bool allowed) {
    if (allowed) {
      webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    } else {
      webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    }
    return true;
  };

  if (!navigation.redirect && classifier_.takeExpectedPageNavigation(navigation.url)) {
    // A load this engine started: the page's own, asked before anything is sent.
    const bool allowed = askClient(navigation, true);
    if (alive.expired()) return answer(false);
    const gchar* current = webkit_web_view_get_uri(webView_.get());
    if (allowed && !isSameDocument(current ? current : "", navigation.url)) {
      pageApproved_ = true;
    } else if (!pageProvisional_) {
      awaitingCommit_ = false;  // nothing will commit: the queued scripts run on the page that stays
      runQueuedScripts();
    }
    return answer(allowed);
  }
  if (navigation.redirect && !pageProvisional_) {
    // Only a provisional page load is redirected as the page's; any other redirect is a frame's.
    const bool allowed = askClient(navigation, false);
    return answer(allowed && !alive.expired());
  }
  classifier_.addPending(std::move(navigation));
  return answer(true);
}

bool WebKitEngine::decideResponse(WebKitResponsePolicyDecision* decision) {
  if (webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
  const gchar* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  const std::string url = NavigationClassifier::canonical(uri ? uri : "");
  const auto it = std::find(refusedFrameURLs_.begin(), refusedFrameURLs_.end(), url);
  if (it == refusedFrameURLs_.end()) return false;
  // The client refused this frame's navigation: its document is not shown.
  refusedFrameURLs_.erase(it);
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return true;
}

void WebKitEngine::resourceLoadStarted(WebKitWebResource* resource, WebKitURIRequest* request) {
  const gchar* uri = webkit_uri_request_get_uri(request);
  const std::string url = uri ? uri : "";
  if (resource == webkit_web_view_get_main_resource(webView_.get())) {
    if (!pageProvisional_ || startReported_ || pageRefused_) return;
    const std::weak_ptr<WebKitEngine*> alive = self_;
    if (auto pending = classifier_.takePending(url, false)) {
      const bool allowed = askClient(*pending, true);
      if (alive.expired()) return;
      if (!allowed) {
        refusePageLoad();
        return;
      }
    }
    reportPageStart();
    return;
  }
  // Any other resource: a frame's navigation when a decision waits for its URL; a subresource otherwise.
  if (auto pending = classifier_.takePending(url, false)) {
    const std::weak_ptr<WebKitEngine*> alive = self_;
    const bool allowed = askClient(*pending, false);
    if (!alive.expired() && !allowed) refusedFrameURLs_.push_back(NavigationClassifier::canonical(url));
  }
}

void WebKitEngine::settleFrameRedirects() {
  // Redirects that did not become the page's while its load was provisional were its frames'.
  const std::weak_ptr<WebKitEngine*> alive = self_;
  for (const PendingNavigation& redirect : classifier_.takePendingRedirects()) {
    const bool allowed = askClient(redirect, false);
    if (alive.expired()) return;
    if (!allowed) refusedFrameURLs_.push_back(redirect.url);
  }
}

void WebKitEngine::reportPageStart() {
  startReported_ = true;
  client_.engineDidStartLoad();
}

void WebKitEngine::refusePageLoad() {
  pageRefused_ = true;
  pageProvisional_ = false;
  awaitingCommit_ = false;
  webkit_web_view_stop_loading(webView_.get());
  runQueuedScripts();
}

// Load events ----------------------------------------------------------------------------------------

void WebKitEngine::loadChanged(WebKitLoadEvent event) {
  const std::weak_ptr<WebKitEngine*> alive = self_;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      pageProvisional_ = true;
      pageFailed_ = false;
      pageRefused_ = false;
      startReported_ = false;
      awaitingCommit_ = true;
      if (pageApproved_) {
        pageApproved_ = false;
        reportPageStart();
      }
      // Otherwise the page's decision is still pending: its main resource names it (resourceLoadStarted).
      return;
    case WEBKIT_LOAD_REDIRECTED: {
      const gchar* uri = webkit_web_view_get_uri(webView_.get());
      if (auto pending = classifier_.takePending(uri ? uri : "", true)) {
        if (!askClient(*pending, true) && !alive.expired()) refusePageLoad();
      }
      return;
    }
    case WEBKIT_LOAD_COMMITTED: {
      pageProvisional_ = false;
      const gchar* uri = webkit_web_view_get_uri(webView_.get());
      pageURL_ = uri ? uri : "";
      if (!startReported_ && !pageRefused_) reportPageStart();
      if (alive.expired()) return;
      settleFrameRedirects();
      if (alive.expired()) return;
      // What is still pending belonged to the frames of the page that has just gone.
      classifier_.dropPending();
      awaitingCommit_ = false;
      runQueuedScripts();
      return;
    }
    case WEBKIT_LOAD_FINISHED: {
      pageProvisional_ = false;
      const bool quiet = pageRefused_ || pageFailed_ || !startReported_;
      static_assert(workarounds::kFinishedFollowsFailure);
      pageRefused_ = false;
      pageFailed_ = false;
      startReported_ = false;
      if (!quiet) client_.engineDidFinishLoad();
      return;
    }
  }
}

bool WebKitEngine::loadFailed(const GError& error) {
  // Handled in every case, so WebKit loads no error page of its own in place of the page.
  if (pageRefused_) return true;  // the client refused it: no failure to report
  const std::weak_ptr<WebKitEngine*> alive = self_;
  pageFailed_ = true;
  pageProvisional_ = false;
  awaitingCommit_ = false;
  if (!startReported_) reportPageStart();
  if (alive.expired()) return true;
  settleFrameRedirects();
  if (alive.expired()) return true;
  client_.engineDidFailLoad(errorOfLoadFailure(error));
  if (alive.expired()) return true;
  runQueuedScripts();
  return true;
}

// Scripts --------------------------------------------------------------------------------------------

void WebKitEngine::evaluateScript(const std::string& script, ScriptCompletion completion) {
  auto evaluation = std::make_shared<Evaluation>();
  evaluation->script = script;
  evaluation->completion = std::move(completion);
  if (awaitingCommit_) {
    queuedScripts_.push_back(std::move(evaluation));
    return;
  }
  runScript(std::move(evaluation));
}

void WebKitEngine::runQueuedScripts() {
  while (!awaitingCommit_ && !queuedScripts_.empty()) {
    auto next = std::move(queuedScripts_.front());
    queuedScripts_.pop_front();
    runScript(std::move(next));
  }
}

void WebKitEngine::runScript(std::shared_ptr<Evaluation> evaluation) {
  if (!evaluation->completion) {
    // Nobody waits for the result (the bridge's answers to the page): WebKit runs scripts in the order
    // it is given them, so there is nothing to keep in order or to hand back.
    webkit_web_view_evaluate_javascript(webView_.get(), evaluation->script.data(),
                                        static_cast<gssize>(evaluation->script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return;
  }
  runningScripts_.push_back(evaluation);
  auto* data = new EvaluationData{self_, [evaluation](std::optional<std::string> result) {
                                    evaluation->result = std::move(result);
                                    evaluation->done = true;
                                  }};
  webkit_web_view_evaluate_javascript(
      webView_.get(), evaluation->script.data(), static_cast<gssize>(evaluation->script.size()), nullptr, nullptr,
      cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer user) {
        std::unique_ptr<EvaluationData> pending(static_cast<EvaluationData*>(user));
        GError* rawError = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &rawError);
        GErrorPtr error(rawError);
        GObjectPtr<JSCValue> owned(value);
        // A script that threw reports nothing.
        pending->finish(error ? std::nullopt : textOfResult(value));
        if (auto engine = pending->engine.lock()) (*engine)->deliverFinishedScripts();
      },
      data);
}

void WebKitEngine::deliverFinishedScripts() {
  // Completions run in call order, whatever order WebKit answers in.
  const std::weak_ptr<WebKitEngine*> alive = self_;
  while (!runningScripts_.empty() && runningScripts_.front()->done) {
    auto finished = std::move(runningScripts_.front());
    runningScripts_.pop_front();
    if (finished->completion) {
      logExceptions("a script completion", [&] { finished->completion(std::move(finished->result)); });
    }
    if (alive.expired()) return;  // a completion may have closed the web view
  }
}

// Page settings and content ----------------------------------------------------------------------------

void WebKitEngine::setUserAgent(const std::string& userAgent) {
  // Applies to the requests of loads that start from now on.
  webkit_settings_set_user_agent(webkit_web_view_get_settings(webView_.get()),
                                 userAgent.empty() ? nullptr : userAgent.c_str());
}

void WebKitEngine::applySettings(const WebViewSettings& settings) {
  // Settings without a WebKit counterpart (page scaling, bounces, AirPlay, keyboard display,
  // incremental rendering) have no effect on this engine.
  WebKitSettings* webkitSettings = webkit_web_view_get_settings(webView_.get());
  webkit_settings_set_enable_javascript(webkitSettings, settings.javaScriptEnabled);
  webkit_settings_set_media_playback_requires_user_gesture(webkitSettings, settings.mediaPlaybackRequiresUserAction);
  webkit_settings_set_media_playback_allows_inline(webkitSettings, settings.allowsInlineMediaPlayback);
}

void WebKitEngine::addScriptMessageHandler(const std::string& name) {
  if (std::find(messageHandlers_.begin(), messageHandlers_.end(), name) != messageHandlers_.end()) return;
  // Connected before registering, so no message can come between the two.
  const std::string signal = std::string(kScriptMessageSignal) + name;
  const gulong id = g_signal_connect_data(
      contentManager_.get(), signal.c_str(), G_CALLBACK(WebKitEngineSignals::scriptMessage),
      new ScriptHandlerData{this, name},
      [](gpointer data, GClosure*) { delete static_cast<ScriptHandlerData*>(data); }, GConnectFlags(0));
  if (!webkit_user_content_manager_register_script_message_handler(contentManager_.get(), name.c_str())) {
    log(kLogHandlerTaken, {name});
    g_signal_handler_disconnect(contentManager_.get(), id);
    return;
  }
  contentManagerHandlers_.push_back(id);
  messageHandlers_.push_back(name);
}

void WebKitEngine::scriptMessage(const std::string& handler, WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  nlohmann::json body;  // undefined arrives as null
  if (value && !jsc_value_is_undefined(value)) {
    GCharPtr text(jsc_value_to_json(value, 0));
    if (text) body = nlohmann::json::parse(text.get(), nullptr, false);
    if (body.is_discarded()) {
      log(kLogBadMessage, {handler});
      return;
    }
  }
  client_.engineDidReceiveScriptMessage(handler, body);
}

void WebKitEngine::addUserScript(const std::string& script) {
  WebKitUserScript* userScript =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contentManager_.get(), userScript);
  webkit_user_script_unref(userScript);
}

std::unique_ptr<WebEngine> WebKitEngineFactory::createEngine(WebView& view, WebEngineClient& client) {
  return std::make_unique<WebKitEngine>(view, client);
}

}  // namespace platform::gtk

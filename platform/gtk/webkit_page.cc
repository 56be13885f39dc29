#include "platform/gtk/webkit_page.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/value_text.h"
#include "platform/gtk/load_error.h"
#include "platform/gtk/script_engine_hook.h"
#include "platform/gtk/web_context.h"
#include "platform/gtk/webkit_cookie_deletion.h"
#include "platform/gtk/webkit_workarounds.h"
#include "platform/ui/script_message_limit.h"

namespace platform::gtk {
namespace {

inline constexpr const char* kLogBodyNotSent =
    "WebKitEngine: %@ %@: this engine loads with GET and cannot send a body; loading it without";
inline constexpr const char* kLogMessageRefused = "WebKitEngine: message to handler %@ refused: %@";
inline constexpr const char* kMessageNotSerializable = "it has no JSON form";
inline constexpr const char* kLogHandlerTaken = "WebKitEngine: script message handler %@ is already registered";
inline constexpr const char* kScriptMessageSignal = "script-message-with-reply-received::";
inline constexpr const char* kBlankPage = "about:blank";
// Resolves once the document has been parsed (at once if it already has). It runs in a script world of
// its own, so nothing the page defines can answer in its place.
inline constexpr const char* kDocumentReadyScript =
    "if (document.readyState !== 'loading') return true;"
    "return new Promise(function (resolve) {"
    "  document.addEventListener('DOMContentLoaded', function () { resolve(true); }, {once: true});"
    "});";
inline constexpr const char* kDocumentReadyWorld = "hybridapp-document-ready";

using Event = PageLoad::Event;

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

// The reply to a page's message: the answer becomes a value of the message's own script context, which
// WebKit hands to the page as the result of its postMessage. Holds neither the page nor the view, so an
// answer sent after they have gone only reaches WebKit, which drops it.
ScriptMessageReply replyTo(JSCValue* message, WebKitScriptMessageReply* reply) {
  struct Target {
    GObjectPtr<JSCContext> context;
    WebKitScriptMessageReply* reply;
    ~Target() { webkit_script_message_reply_unref(reply); }
  };
  std::shared_ptr<Target> target(new Target{
      GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))),
      webkit_script_message_reply_ref(reply)});
  return ScriptMessageReply([target](const nlohmann::json& answer) {
    // A text crosses to the page as one string. WebKit copies any other value into the page element
    // by element, which for a few hundred answers takes milliseconds of the main loop.
    GObjectPtr<JSCValue> value;
    if (answer.is_string()) {
      const std::string& text = answer.get_ref<const std::string&>();
      GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
      value.reset(jsc_value_new_string_from_bytes(target->context.get(), bytes.get()));
    } else {
      value.reset(jsc_value_new_from_json(target->context.get(), jsonText(answer).c_str()));
    }
    webkit_script_message_reply_return_value(target->reply, value.get());
  });
}

// A script whose result someone waits for. WebKit may answer after the page has gone, so the page is
// held weakly here: the one place where a callback outlives what it reports to.
struct PendingResult {
  std::weak_ptr<WebKitPage> page;
  std::uint64_t ticket;
};

}  // namespace

std::shared_ptr<WebKitPage> WebKitPage::create(WebEngineClient& client) {
  std::shared_ptr<WebKitPage> page(new WebKitPage(client));
  page->connectSignals();
  return page;
}

WebKitPage::WebKitPage(WebEngineClient& client)
    : client_(&client), contentManager_(webkit_user_content_manager_new()), cancellable_(g_cancellable_new()) {
  WebContext::syncWithFoundation();
  // Each view has settings of its own, so a user agent set for one applies to no other.
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webView_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", WebContext::shared(), "user-content-manager", contentManager_.get(),
      "settings", settings.get(), nullptr))));
}

void WebKitPage::connectSignals() {
  const std::shared_ptr<WebKitPage> self = shared_from_this();
  gpointer view = webView_.get();
  signals_.push_back(connectSignal<gboolean(WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      view, "decide-policy", [self](WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) -> gboolean {
        return self->decidePolicy(decision, type) ? TRUE : FALSE;
      }));
  signals_.push_back(connectSignal<void(WebKitLoadEvent)>(
      view, "load-changed", [self](WebKitLoadEvent event) { self->loadChanged(event); }));
  signals_.push_back(connectSignal<gboolean(WebKitLoadEvent, gchar*, GError*)>(
      view, "load-failed",
      [self](WebKitLoadEvent, gchar*, GError* error) -> gboolean { return self->loadFailed(*error) ? TRUE : FALSE; }));
  signals_.push_back(connectSignal<void(WebKitWebResource*, WebKitURIRequest*)>(
      view, "resource-load-started",
      [self](WebKitWebResource* resource, WebKitURIRequest* request) { self->resourceLoadStarted(resource, request); }));
}

WebKitPage::~WebKitPage() { close(); }

void WebKitPage::close() {
  if (!client_) return;
  client_ = nullptr;
  // A handler running now keeps this page until it returns; its references go after that.
  signals_.clear();
  g_cancellable_cancel(cancellable_.get());
  scripts_.clear();
  incomingMessages_.clear();
  for (const std::string& name : messageHandlers_)
    webkit_user_content_manager_unregister_script_message_handler(contentManager_.get(), name.c_str());
  webkit_web_view_stop_loading(webView_.get());
  // Takes the widget out of whatever container the face put it in; our reference goes with the page.
  gtk_widget_destroy(widget());
}

// Loading ---------------------------------------------------------------------------------------------

void WebKitPage::expectPageNavigation(const std::string& url) {
  classifier_.expectPageNavigation(url);
  updateScriptWait();
}

void WebKitPage::loadRequest(const URLRequest& request) {
  const std::string& url = request.url.absoluteString();
  if (request.httpMethod != "GET" || request.httpBody) {
    static_assert(!workarounds::kRequestBodySupported);
    log(kLogBodyNotSent, {request.httpMethod, url});
  }
  expectPageNavigation(url);
  // Cookies that were just deleted must not go out with this load; WebKit may still be deleting them.
  afterCookieDeletions([weak = weak_from_this(), url] {
    const auto self = weak.lock();
    if (!self || !self->client_) return;
    GObjectPtr<WebKitURIRequest> uriRequest(webkit_uri_request_new(url.c_str()));
    webkit_web_view_load_request(self->webView_.get(), uriRequest.get());
  });
}

void WebKitPage::loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) {
  const bool hasBase = baseURL && baseURL->isValid();
  expectPageNavigation(hasBase ? baseURL->absoluteString() : kBlankPage);
  webkit_web_view_load_html(webView_.get(), html.c_str(), hasBase ? baseURL->absoluteString().c_str() : nullptr);
}

void WebKitPage::stopLoading() { webkit_web_view_stop_loading(webView_.get()); }

void WebKitPage::travelTo(WebKitBackForwardListItem* item, void (*go)(WebKitWebView*)) {
  if (!item) return;
  expectPageNavigation(webkit_back_forward_list_item_get_uri(item));
  go(webView_.get());
}

void WebKitPage::goBack() {
  travelTo(webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(webView_.get())),
           webkit_web_view_go_back);
}

void WebKitPage::goForward() {
  travelTo(webkit_back_forward_list_get_forward_item(webkit_web_view_get_back_forward_list(webView_.get())),
           webkit_web_view_go_forward);
}

bool WebKitPage::canGoBack() const { return webkit_web_view_can_go_back(webView_.get()); }
bool WebKitPage::canGoForward() const { return webkit_web_view_can_go_forward(webView_.get()); }
bool WebKitPage::isLoading() const { return webkit_web_view_is_loading(webView_.get()); }

std::optional<URL> WebKitPage::currentURL() const {
  const gchar* uri = webkit_web_view_get_uri(webView_.get());
  if (!uri || !*uri) return std::nullopt;
  return URL::parse(uri);
}

// Navigation decisions -------------------------------------------------------------------------------

bool WebKitPage::decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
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

bool WebKitPage::ask(const PendingNavigation& navigation, bool mainFrame) {
  if (!client_) return false;
  URLRequest request;
  request.url = URL::parse(navigation.url).value_or(URL());
  request.mainFrame = mainFrame;
  request.userGesture = navigation.userGesture;
  request.mainDocumentURL = mainFrame ? request.url : URL::parse(pageURL_).value_or(URL());
  return client_->engineShouldStartLoad(request, navigation.type);
}

bool WebKitPage::decideNavigation(WebKitNavigationPolicyDecision* decision) {
  static_assert(!workarounds::kNavigationActionKnowsItsFrame);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  PendingNavigation navigation{uri ? uri : "", navigationTypeOf(webkit_navigation_action_get_navigation_type(action)),
                               webkit_navigation_action_is_redirect(action) != FALSE,
                               webkit_navigation_action_is_user_gesture(action) != FALSE};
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
    const bool allowed = ask(navigation, true);
    if (!client_) return answer(false);  // the client closed the page while it decided
    const gchar* current = webkit_web_view_get_uri(webView_.get());
    if (allowed && !isSameDocument(current ? current : "", navigation.url)) {
      classifier_.approvePageNavigation();
      approvedURL_ = navigation.url;
    }
    // A refused or same-document load commits nothing: unless another load is on its way, the waiting
    // scripts run on the page that stays.
    updateScriptWait();
    return answer(allowed);
  }
  if (navigation.redirect && !load_.isProvisional()) {
    // Only a provisional page load is redirected as the page's; any other redirect is a frame's.
    return answer(ask(navigation, false));
  }
  classifier_.addPending(std::move(navigation));
  return answer(true);
}

bool WebKitPage::decideResponse(WebKitResponsePolicyDecision* decision) {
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

void WebKitPage::resourceLoadStarted(WebKitWebResource* resource, WebKitURIRequest* request) {
  const gchar* uri = webkit_uri_request_get_uri(request);
  const std::string url = uri ? uri : "";
  if (resource == webkit_web_view_get_main_resource(webView_.get())) {
    // The page's own load, named: its pending decision (if WebKit asked one) is the page's.
    if (load_.state() != PageLoad::State::Provisional) return;
    loadURL_ = url;
    const auto pending = classifier_.takePending(url, false);
    handle(!pending || ask(*pending, true) ? Event::Allow : Event::Refuse);
    return;
  }
  // Any other resource: a frame's navigation when a decision waits for its URL; a subresource otherwise.
  if (auto pending = classifier_.takePending(url, false)) {
    if (!ask(*pending, false)) refusedFrameURLs_.push_back(NavigationClassifier::canonical(url));
  }
}

void WebKitPage::settleFrameRedirects() {
  // Redirects that did not become the page's while its load was provisional were its frames'.
  for (const PendingNavigation& redirect : classifier_.takePendingRedirects()) {
    if (!ask(redirect, false)) refusedFrameURLs_.push_back(redirect.url);
  }
}

// Load events ----------------------------------------------------------------------------------------

void WebKitPage::loadChanged(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // Without an approval the page's decision is still pending: its main resource names it.
      if (classifier_.takeApproval()) {
        loadURL_ = approvedURL_;
        handle(Event::StartDecided);
      } else {
        loadURL_.clear();
        handle(Event::Start);
      }
      return;
    case WEBKIT_LOAD_REDIRECTED: {
      const gchar* uri = webkit_web_view_get_uri(webView_.get());
      if (auto pending = classifier_.takePending(uri ? uri : "", true)) {
        handle(ask(*pending, true) ? Event::Redirect : Event::Refuse);
      }
      return;
    }
    case WEBKIT_LOAD_COMMITTED: {
      const gchar* uri = webkit_web_view_get_uri(webView_.get());
      pageURL_ = uri ? uri : "";
      classifier_.dropExpectedPageNavigations();
      static_assert(workarounds::kRefusedLoadCommitsBlankPage);
      const bool replaced = pageURL_ == kBlankPage && !loadURL_.empty() &&
                            NavigationClassifier::canonical(loadURL_) != kBlankPage;
      ++documentGeneration_;
      if (replaced) {
        // The load failed: the blank page that stays has nothing more to parse.
        documentReady_ = true;
        handle(Event::CommitReplaced, refusedLoadError());
      } else {
        documentReady_ = false;
        awaitDocument();
        handle(Event::Commit);
      }
      return;
    }
    case WEBKIT_LOAD_FINISHED:
      static_assert(workarounds::kFinishedFollowsFailure);
      // A finished load has parsed its document, whether or not its answer has come yet.
      documentReady_ = true;
      handle(Event::Finish);
      return;
  }
}

bool WebKitPage::loadFailed(const GError& error) {
  // A load that ended parses no more: the document that stays is the one scripts run in.
  documentReady_ = true;
  handle(Event::Fail, errorOfLoadFailure(error));
  // Handled in every case, so WebKit loads no error page of its own in place of the page.
  return true;
}

void WebKitPage::handle(PageLoad::Event event, const std::optional<Error>& failure) {
  if (!client_) return;
  const unsigned effects = load_.handle(event);
  // A client call may close the page (its web view goes); the later steps then do nothing.
  if ((effects & PageLoad::kStopLoading) && client_) webkit_web_view_stop_loading(webView_.get());
  if ((effects & PageLoad::kReportInterruption) && client_) client_->engineDidFailLoad(interruptedLoadError());
  if ((effects & PageLoad::kReportStart) && client_) client_->engineDidStartLoad();
  if (effects & PageLoad::kSettleFrameRedirects) settleFrameRedirects();
  if ((effects & PageLoad::kReportFailure) && client_ && failure) client_->engineDidFailLoad(*failure);
  if ((effects & PageLoad::kReportFinish) && client_) client_->engineDidFinishLoad();
  if (effects & PageLoad::kForgetPendingFrames) classifier_.dropPending();
  updateScriptWait();
}

// Scripts --------------------------------------------------------------------------------------------

void WebKitPage::updateScriptWait() {
  const bool wait = load_.isProvisional() || classifier_.awaitsRequestedPage() || !documentReady_;
  if (wait == scripts_.isWaiting()) return;
  for (ScriptQueue::Evaluation& ready : scripts_.setWaiting(wait)) evaluate(std::move(ready));
}

void WebKitPage::awaitDocument() {
  struct Waiter {
    std::weak_ptr<WebKitPage> page;
    std::uint64_t generation;
  };
  webkit_web_view_call_async_javascript_function(
      webView_.get(), kDocumentReadyScript, -1, nullptr, kDocumentReadyWorld, nullptr, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Waiter> waiter(static_cast<Waiter*>(data));
        GError* rawError = nullptr;
        GObjectPtr<JSCValue> value(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &rawError));
        GErrorPtr error(rawError);
        // An error (the document went before it was parsed, or scripts cannot run in it) ends the wait
        // too: the next commit, if any, starts a wait of its own.
        if (auto page = waiter->page.lock()) page->documentBecameReady(waiter->generation);
      },
      new Waiter{weak_from_this(), documentGeneration_});
}

void WebKitPage::documentBecameReady(std::uint64_t generation) {
  if (!client_ || generation != documentGeneration_ || documentReady_) return;
  documentReady_ = true;
  updateScriptWait();
}

void WebKitPage::evaluateScript(const std::string& script, WebEngine::ScriptCompletion completion) {
  if (auto now = scripts_.add(script, std::move(completion))) evaluate(std::move(*now));
}

void WebKitPage::evaluate(ScriptQueue::Evaluation evaluation) {
  if (!client_) return;
  const std::string& script = evaluation.script;
  if (evaluation.ticket == 0) {
    // Nobody waits for the result (the bridge's answers to the page): WebKit runs scripts in the order
    // it is given them, so there is nothing to hand back.
    webkit_web_view_evaluate_javascript(webView_.get(), script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    return;
  }
  webkit_web_view_evaluate_javascript(
      webView_.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingResult> pending(static_cast<PendingResult*>(data));
        GError* rawError = nullptr;
        GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &rawError));
        scriptValueReceived();
        GErrorPtr error(rawError);
        // A script that threw reports nothing.
        if (auto page = pending->page.lock()) page->scripts_.complete(pending->ticket, error ? std::nullopt : textOfResult(value.get()));
      },
      new PendingResult{weak_from_this(), evaluation.ticket});
}

// Page settings and content ----------------------------------------------------------------------------

void WebKitPage::setUserAgent(const std::string& userAgent) {
  // Applies to the requests of loads that start from now on.
  webkit_settings_set_user_agent(webkit_web_view_get_settings(webView_.get()),
                                 userAgent.empty() ? nullptr : userAgent.c_str());
}

void WebKitPage::applySettings(const WebViewSettings& settings) {
  // Settings without a WebKit counterpart (page scaling, bounces, AirPlay, keyboard display,
  // incremental rendering) have no effect on this engine.
  WebKitSettings* webkitSettings = webkit_web_view_get_settings(webView_.get());
  webkit_settings_set_enable_javascript(webkitSettings, settings.javaScriptEnabled);
  webkit_settings_set_media_playback_requires_user_gesture(webkitSettings, settings.mediaPlaybackRequiresUserAction);
  webkit_settings_set_media_playback_allows_inline(webkitSettings, settings.allowsInlineMediaPlayback);
}

void WebKitPage::addScriptMessageHandler(const std::string& name) {
  if (std::find(messageHandlers_.begin(), messageHandlers_.end(), name) != messageHandlers_.end()) return;
  // Every handler takes a reply, so that the page's postMessage always resolves: with the answer of a
  // client that gives one, otherwise with null. Connected before registering, so no message can come
  // between the two.
  const std::string signal = std::string(kScriptMessageSignal) + name;
  SignalConnection connection = connectSignal<gboolean(JSCValue*, WebKitScriptMessageReply*)>(
      contentManager_.get(), signal.c_str(),
      [self = shared_from_this(), name](JSCValue* value, WebKitScriptMessageReply* reply) -> gboolean {
        g_object_ref(value);
        self->receiveScriptMessage({name, std::shared_ptr<JSCValue>(value, g_object_unref), replyTo(value, reply)});
        return TRUE;
      });
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(contentManager_.get(), name.c_str(),
                                                                              nullptr)) {
    log(kLogHandlerTaken, {name});
    return;  // the connection ends here
  }
  signals_.push_back(std::move(connection));
  messageHandlers_.push_back(name);
}

void WebKitPage::receiveScriptMessage(IncomingMessage message) {
  scriptValueReceived();
  if (!client_) return;
  incomingMessages_.push_back(std::move(message));
  if (!messageTurnPending_) readScriptMessages();
}

// One message is read a turn of the main loop and the rest wait, in order: WebKit may hand over many
// messages at once, and a page that posts thousands of calls in one task must not hold the loop for the
// time it takes to read them all.
void WebKitPage::readScriptMessages() {
  if (!client_ || incomingMessages_.empty()) {
    messageTurnPending_ = false;
    return;
  }
  IncomingMessage message = std::move(incomingMessages_.front());
  incomingMessages_.pop_front();
  messageTurnPending_ = true;
  dispatchAsyncMain([weak = weak_from_this()] {
    if (auto page = weak.lock()) page->readScriptMessages();
  });
  deliverScriptMessage(std::move(message));
}

void WebKitPage::deliverScriptMessage(IncomingMessage message) {
  JSCValue* value = message.value.get();
  nlohmann::json body;  // undefined arrives as null
  if (value && jsc_value_is_string(value)) {
    // A text is taken as it is: it has no depth, and only its size is checked here. A page that posts
    // JSON text (the bridge does) is read by the one who knows what it should hold. Its length in
    // UTF-16 units is known without a copy, and its UTF-8 form is at least as long, so a text that is
    // too large is refused before it is converted, however large it is.
    GObjectPtr<JSCValue> length(jsc_value_object_get_property(value, "length"));
    const double units = length && jsc_value_is_number(length.get()) ? jsc_value_to_double(length.get()) : 0;
    if (units > static_cast<double>(kMaxScriptMessageBytes)) {
      log(kLogMessageRefused, {textSummary(message.handler),
                               tooLargeReason(static_cast<std::size_t>(units), kMaxScriptMessageBytes)});
      return;
    }
    GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
    gsize size = 0;
    const auto* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes.get(), &size)) : nullptr;
    if (size > kMaxScriptMessageBytes) {
      log(kLogMessageRefused, {textSummary(message.handler), tooLargeReason(size, kMaxScriptMessageBytes)});
      return;
    }
    body = std::string(data ? data : "", size);
  } else if (value && !jsc_value_is_undefined(value)) {
    // The page decides what it posts: its JSON form is read with the same size and depth limits as
    // any other text from outside, so that a deep or huge value is refused before anything copies it.
    GCharPtr text(jsc_value_to_json(value, 0));
    if (!text) {
      log(kLogMessageRefused, {textSummary(message.handler), kMessageNotSerializable});
      return;
    }
    JSONReadResult read = readJSON(text.get(), JSONLimits{.maxBytes = kMaxScriptMessageBytes});
    if (!read) {
      log(kLogMessageRefused, {textSummary(message.handler), read.error});
      return;
    }
    body = std::move(read.value);
  }
  client_->engineDidReceiveScriptMessage(message.handler, body, std::move(message.reply));
}

void WebKitPage::addUserScript(const std::string& script) {
  WebKitUserScript* userScript =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contentManager_.get(), userScript);
  webkit_user_script_unref(userScript);
}

}  // namespace platform::gtk

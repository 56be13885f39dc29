#include "platform/foundation/url_session.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <functional>
#include <set>
#include <vector>

#include <libsoup/soup.h>

#include "platform/foundation/context_thread.h"
#include "platform/foundation/cookie_store.h"
#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"
#include "platform/foundation/url_cache.h"
#include "platform/foundation/value_text.h"

namespace platform {
namespace {

constexpr const char* kTimedOutText = "The request timed out.";
constexpr const char* kCannotConnectText = "Could not connect to the server.";
constexpr const char* kCannotFindHostText = "A server with the specified hostname could not be found.";
constexpr const char* kUnsupportedURLText = "unsupported URL";
constexpr const char* kCancelledText = "cancelled";
constexpr const char* kConnectionLostText = "The network connection was lost.";
constexpr const char* kUnknownText = "An unknown error occurred.";
constexpr const char* kURLKey = "url";
constexpr const char* kReasonKey = "reason";
constexpr const char* kTooLargeText = "The response is larger than the request allows.";
constexpr const char* kTooLargeFormat = "URLSession: the response from %@ passed the limit of %ld bytes; the request fails";
constexpr const char* kThreadName = "URLSession";
constexpr const char* kHTTPScheme = "http";
constexpr const char* kHTTPSScheme = "https";
const std::string kDefaultMethod = "GET";
constexpr auto kHTTPURIFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

// The body is read a piece at a time, so that a response larger than its request allows fails as soon
// as it passes the limit instead of being held whole.
constexpr gsize kReadChunkBytes = 64 * 1024;

// The cache index is written this long after the last response, so a burst of requests writes it once.
constexpr guint kCacheSaveDelayMs = 1000;

// How a log line names a request: its scheme, host, port and path, cut to a bounded summary. The query,
// the fragment and any user information may carry a user's tokens and are never written.
std::string loggedName(const URL& url) {
  std::string name = url.scheme() + "://" + url.host();
  if (const int port = url.port(); port >= 0) name += ":" + std::to_string(port);
  return textSummary(name + url.path());
}

Error makeError(long code, const char* description, const URL& url, const char* reason = nullptr) {
  Error error;
  error.domain = kURLErrorDomain;
  error.code = code;
  error.localizedDescription = description;
  error.userInfo = {{kURLKey, url.absoluteString()}};
  if (reason) error.userInfo[kReasonKey] = reason;
  return error;
}

Error errorFrom(const GError* gerror, bool timedOut, const URL& url) {
  if (g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return timedOut ? makeError(kURLErrorTimedOut, kTimedOutText, url)
                    : makeError(kURLErrorCancelled, kCancelledText, url);
  }
  if (g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    return makeError(kURLErrorTimedOut, kTimedOutText, url, gerror->message);
  }
  if (g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED) ||
      g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE) ||
      g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE)) {
    return makeError(kURLErrorCannotConnectToHost, kCannotConnectText, url, gerror->message);
  }
  if (gerror->domain == G_RESOLVER_ERROR) {
    return makeError(kURLErrorCannotFindHost, kCannotFindHostText, url, gerror->message);
  }
  if (g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED) ||
      g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE) ||
      g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT)) {
    return makeError(kURLErrorNetworkConnectionLost, kConnectionLostText, url, gerror->message);
  }
  return makeError(kURLErrorUnknown, kUnknownText, url, gerror->message);
}

HTTPURLResponse responseFrom(SoupMessage* message, const URL& requested) {
  HTTPURLResponse response;
  response.statusCode = soup_message_get_status(message);
  GUri* uri = soup_message_get_uri(message);  // after redirects
  GCharPtr text(uri ? g_uri_to_string(uri) : nullptr);
  std::optional<URL> url = text ? URL::parse(text.get()) : std::nullopt;
  response.url = url ? *url : requested;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message));
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto [it, added] = response.headerFields.emplace(key, value);
    if (!added) it->second += std::string(", ") + value;  // repeated fields combine as HTTP allows
  }
  return response;
}

std::mutex captureMutex;
std::vector<URLRequestCapture*> captures;  // guarded by captureMutex

}  // namespace

URLRequestCapture::URLRequestCapture(std::function<void(const URLRequest& request)> observer)
    : observer_(std::move(observer)) {
  std::lock_guard lock(captureMutex);
  captures.push_back(this);
}

URLRequestCapture::~URLRequestCapture() {
  std::lock_guard lock(captureMutex);
  std::erase(captures, this);
}

struct URLSession::Impl {
  struct Task {
    Impl* impl = nullptr;
    URLRequest request;
    Completion completion;
    GObjectPtr<SoupMessage> message;
    GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
    guint timeoutSource = 0;
    bool timedOut = false;
    GObjectPtr<GInputStream> body;
    std::string received;
    bool tooLarge = false;
  };

  std::shared_ptr<ContextThread> thread = std::make_shared<ContextThread>(kThreadName);
  GMainContext* context = thread->context();

  // Owned by the callback thread.
  GObjectPtr<SoupSession> session;
  GObjectPtr<SoupCookieJar> jar;
  std::shared_ptr<URLCache> cache;
  std::set<Task*> running;
  guint cacheSaveSource = 0;
  bool stopping = false;
  bool waitingForCache = false;
  std::vector<std::function<void()>> waitingCompletions;

  void shutDown();
  void start(Task* task);
  void finish(Task* task, std::optional<std::string> data, std::optional<HTTPURLResponse> response,
              std::optional<Error> error);
  void useSharedFeatures();
  void scheduleCacheSave();
  void transferEnded(Task* task, GErrorPtr error);
  static void onSent(GObject* source, GAsyncResult* result, gpointer data);
  static void readBody(Task* task);
  static void onRead(GObject* source, GAsyncResult* result, gpointer data);
  static gboolean onTimeout(gpointer data);
};

void URLSession::Impl::shutDown() {
  stopping = true;
  // A cancellation may end its request at once (leaving `running`, its task deleted), so each turn
  // looks for a task still to cancel in the live set.
  while (true) {
    auto it = std::find_if(running.begin(), running.end(),
                           [](Task* task) { return !g_cancellable_is_cancelled(task->cancellable.get()); });
    if (it == running.end()) break;
    g_cancellable_cancel((*it)->cancellable.get());
  }
  // The cancelled requests complete through their callbacks, and work posted before close() runs.
  while (!running.empty()) g_main_context_iteration(context, TRUE);
  while (g_main_context_iteration(context, FALSE)) {
  }
  if (cacheSaveSource) {
    if (GSource* source = g_main_context_find_source_by_id(context, cacheSaveSource)) g_source_destroy(source);
    cacheSaveSource = 0;
  }
  if (cache) {
    soup_session_remove_feature(session.get(), SOUP_SESSION_FEATURE(cache->soupCache()));
    cache->saveOnOwnerThread();
    cache->detach(thread.get());
    cache.reset();
  }
  if (jar) {
    soup_session_remove_feature(session.get(), SOUP_SESSION_FEATURE(jar.get()));
    jar.reset();
  }
  session.reset();
  while (g_main_context_iteration(context, FALSE)) {
  }
}

// The cookie store and the shared cache can be replaced at any time (a new data directory, a new shared
// cache); each request runs with the ones in force when it starts.
void URLSession::Impl::useSharedFeatures() {
  GObjectPtr<SoupCookieJar> currentJar(static_cast<SoupCookieJar*>(CookieStore::shared().copySoupJar()));
  if (currentJar.get() != jar.get()) {
    if (jar) soup_session_remove_feature(session.get(), SOUP_SESSION_FEATURE(jar.get()));
    jar = std::move(currentJar);
    soup_session_add_feature(session.get(), SOUP_SESSION_FEATURE(jar.get()));
  }

  std::shared_ptr<URLCache> currentCache = URLCache::shared();
  if (currentCache == cache) return;
  if (cache) {
    soup_session_remove_feature(session.get(), SOUP_SESSION_FEATURE(cache->soupCache()));
    cache->saveOnOwnerThread();
    cache->detach(thread.get());
    cache.reset();
  }
  if (currentCache && currentCache->attach(thread)) {
    cache = std::move(currentCache);
    soup_session_add_feature(session.get(), SOUP_SESSION_FEATURE(cache->soupCache()));
  }
}

void URLSession::Impl::start(Task* task) {
  const URL& url = task->request.url;
  if (stopping) {
    finish(task, std::nullopt, std::nullopt, makeError(kURLErrorCancelled, kCancelledText, url));
    return;
  }
  const std::string scheme = url.scheme();
  GUriPtr uri;
  if (scheme == kHTTPScheme || scheme == kHTTPSScheme) {
    uri.reset(g_uri_parse(url.absoluteString().c_str(), kHTTPURIFlags, nullptr));
  }
  if (!uri || !g_uri_get_host(uri.get()) || !*g_uri_get_host(uri.get())) {
    finish(task, std::nullopt, std::nullopt, makeError(kURLErrorUnsupportedURL, kUnsupportedURLText, url));
    return;
  }
  const std::string& method = task->request.httpMethod.empty() ? kDefaultMethod : task->request.httpMethod;
  task->message.reset(soup_message_new_from_uri(method.c_str(), uri.get()));
  if (task->request.httpBody) {
    GBytesPtr body(g_bytes_new(task->request.httpBody->data(), task->request.httpBody->size()));
    soup_message_set_request_body_from_bytes(task->message.get(), nullptr, body.get());
  }
  // The cookie policy judges a cookie by the page the request belongs to.
  const URL& page = task->request.mainDocumentURL.isValid() ? task->request.mainDocumentURL : url;
  if (GUriPtr pageUri(g_uri_parse(page.absoluteString().c_str(), kHTTPURIFlags, nullptr)); pageUri) {
    soup_message_set_first_party(task->message.get(), pageUri.get());
    soup_message_set_site_for_cookies(task->message.get(), pageUri.get());
  }
  soup_message_set_is_top_level_navigation(task->message.get(), task->request.mainFrame);

  useSharedFeatures();

  const double seconds = task->request.timeoutInterval.count();
  if (seconds > 0) {
    const auto ms = static_cast<guint>(std::min(seconds * 1000.0, static_cast<double>(G_MAXUINT)));
    GSource* timeout = g_timeout_source_new(std::max(ms, 1u));
    g_source_set_callback(timeout, &Impl::onTimeout, task, nullptr);
    task->timeoutSource = g_source_attach(timeout, context);
    g_source_unref(timeout);
  }
  running.insert(task);
  soup_session_send_async(session.get(), task->message.get(), G_PRIORITY_DEFAULT, task->cancellable.get(),
                          &Impl::onSent, task);
}

gboolean URLSession::Impl::onTimeout(gpointer data) {
  auto* task = static_cast<Task*>(data);
  task->timeoutSource = 0;
  task->timedOut = true;
  g_cancellable_cancel(task->cancellable.get());
  return G_SOURCE_REMOVE;
}

void URLSession::Impl::onSent(GObject* source, GAsyncResult* result, gpointer data) {
  auto* task = static_cast<Task*>(data);
  GError* gerror = nullptr;
  task->body.reset(soup_session_send_finish(SOUP_SESSION(source), result, &gerror));
  if (!task->body) {
    task->impl->transferEnded(task, GErrorPtr(gerror));
    return;
  }
  readBody(task);
}

void URLSession::Impl::readBody(Task* task) {
  g_input_stream_read_bytes_async(task->body.get(), kReadChunkBytes, G_PRIORITY_DEFAULT, task->cancellable.get(),
                                  &Impl::onRead, task);
}

void URLSession::Impl::onRead(GObject* source, GAsyncResult* result, gpointer data) {
  auto* task = static_cast<Task*>(data);
  GError* gerror = nullptr;
  GBytesPtr chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &gerror));
  GErrorPtr error(gerror);
  if (!chunk) {
    // Given up, the rest of the body is not read: the connection goes instead of being reused.
    g_cancellable_cancel(task->cancellable.get());
    g_input_stream_close(task->body.get(), task->cancellable.get(), nullptr);
    task->impl->transferEnded(task, std::move(error));
    return;
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
  if (size == 0) {
    g_input_stream_close(task->body.get(), nullptr, nullptr);
    task->impl->transferEnded(task, nullptr);
    return;
  }
  if (size > task->request.maxResponseBytes - task->received.size()) {
    task->tooLarge = true;
    task->received.clear();
    log(kTooLargeFormat, {loggedName(task->request.url),
                          static_cast<long>(task->request.maxResponseBytes)});
    g_cancellable_cancel(task->cancellable.get());
    g_input_stream_close(task->body.get(), task->cancellable.get(), nullptr);
    task->impl->transferEnded(task, nullptr);
    return;
  }
  task->received.append(bytes, size);
  readBody(task);
}

void URLSession::Impl::transferEnded(Task* task, GErrorPtr error) {
  Impl* impl = this;
  if (task->timeoutSource) {
    if (GSource* timeout = g_main_context_find_source_by_id(impl->context, task->timeoutSource)) {
      g_source_destroy(timeout);
    }
    task->timeoutSource = 0;
  }
  impl->running.erase(task);

  std::function<void()> complete;
  if (task->tooLarge) {
    complete = [impl, task, e = makeError(kURLErrorDataLengthExceedsMaximum, kTooLargeText, task->request.url)] {
      impl->finish(task, std::nullopt, std::nullopt, e);
    };
  } else if (error) {
    complete = [impl, task, e = errorFrom(error.get(), task->timedOut, task->request.url)] {
      impl->finish(task, std::nullopt, std::nullopt, e);
    };
  } else {
    complete = [impl, task, data = std::move(task->received),
                response = responseFrom(task->message.get(), task->request.url)] {
      impl->finish(task, data, response, std::nullopt);
    };
  }
  if (!impl->cache) {
    complete();
    return;
  }
  // The cache writes a response to disk after its body was read. Waiting for that before the
  // completion means a request made from the completion, or after it, is answered from the cache.
  // The wait iterates this thread's loop, so other requests can end inside it: they join the list and
  // the outer wait flushes again for them before their completions run.
  impl->waitingCompletions.push_back(std::move(complete));
  if (impl->waitingForCache) return;
  impl->waitingForCache = true;
  while (!impl->waitingCompletions.empty()) {
    soup_cache_flush(static_cast<SoupCache*>(impl->cache->soupCache()));
    std::vector<std::function<void()>> ready;
    ready.swap(impl->waitingCompletions);
    for (auto& run : ready) run();
  }
  impl->waitingForCache = false;
  impl->scheduleCacheSave();
}

void URLSession::Impl::finish(Task* task, std::optional<std::string> data, std::optional<HTTPURLResponse> response,
                              std::optional<Error> error) {
  std::unique_ptr<Task> owned(task);
  if (!task->completion) return;
  logExceptions("URLSession: the completion for " + loggedName(task->request.url),
                [&] { task->completion(std::move(data), std::move(response), std::move(error)); });
}

void URLSession::Impl::scheduleCacheSave() {
  if (cacheSaveSource) return;
  GSource* source = g_timeout_source_new(kCacheSaveDelayMs);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* impl = static_cast<Impl*>(data);
        impl->cacheSaveSource = 0;
        if (impl->cache) impl->cache->saveOnOwnerThread();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  cacheSaveSource = g_source_attach(source, context);
  g_source_unref(source);
}

URLSession& URLSession::shared() {
  // Lives for the whole process: completions may still be on their way while static objects are being
  // destroyed at exit, and the thread's loop simply stops with the process.
  static URLSession* session = new URLSession();
  return *session;
}

URLSession::URLSession() : impl_(std::make_unique<Impl>()) {
  impl_->thread->performAndWait([impl = impl_.get()] {
    impl->session.reset(soup_session_new());
    // GIO loads its modules when the first connection asks for a proxy resolver. Asked here, they are
    // loaded at start: a module loaded by this thread while the process exits re-runs GObject's
    // initialisation and aborts the process.
    g_proxy_resolver_get_default();
  });
}

URLSession::~URLSession() {
  impl_->thread->quit([impl = impl_.get()] { impl->shutDown(); });
}

void URLSession::dataTask(const URLRequest& request, Completion completion) {
  {
    std::lock_guard lock(captureMutex);
    for (URLRequestCapture* capture : captures) capture->observer_(request);
  }
  auto* task = new Impl::Task();
  task->impl = impl_.get();
  task->request = request;
  task->completion = std::move(completion);
  const bool posted = impl_->thread->post([task] { task->impl->start(task); });
  if (!posted) {
    // The session is going away: the request is cancelled, as a running one would be.
    impl_->finish(task, std::nullopt, std::nullopt, makeError(kURLErrorCancelled, kCancelledText, request.url));
  }
}

bool URLSession::isCallbackThread() const { return impl_->thread->isCurrent(); }

void URLSession::performAndWait(const std::function<void()>& work) { impl_->thread->performAndWait(work); }

}  // namespace platform

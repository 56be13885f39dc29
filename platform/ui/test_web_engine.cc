/*
 * Records what a web view asks of its engine and plays page events to the engine's client, either
 * when a test calls the play methods or, with auto-load, as a chain of main-queue turns. Each
 * engine holds a shared pointer to itself, and every deferred step keeps only a weak copy of it,
 * so a step queued before the engine is destroyed does nothing. The factory and its engines share
 * one registry, which each engine leaves in its destructor. The factory's face sends engine
 * creation to the factory until uninstall() detaches it.
 */
#include "platform/ui/test_web_engine.h"

#include <algorithm>

#include "platform/foundation/main_queue.h"

namespace platform {
namespace {

// The base URL for HTML loaded without one; if it fails to parse, auto-load navigates to an empty
// URL instead.
inline constexpr const char* kBlankPage = "about:blank";

}  // namespace

// The engines alive, shared by a factory and the engines it made, so that either may go first.
struct TestWebEngine::Registry {
  std::vector<TestWebEngine*> engines;
};

TestWebEngine::TestWebEngine(WebView& view, WebEngineClient& client)
    : view_(view), client_(client), alive_(std::make_shared<TestWebEngine*>(this)) {}

TestWebEngine::~TestWebEngine() {
  // registry_ stays null for an engine not made by a factory, so such an engine has no list to
  // leave.
  if (registry_) std::erase(registry_->engines, this);
}

void TestWebEngine::loadRequest(const URLRequest& request) {
  loadedRequests_.push_back(request);
  if (autoLoad_) autoPlay(request);
}

void TestWebEngine::loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) {
  loadedHTML_.push_back({html, baseURL});
  if (autoLoad_) autoPlay(URLRequest(baseURL.value_or(URL::parse(kBlankPage).value_or(URL()))));
}

void TestWebEngine::autoPlay(URLRequest request) {
  // Three turns: the decision, then the start, then the finish. A refused navigation ends the
  // chain with no start or finish, and each turn locks the weak pointer again, so an engine
  // destroyed between turns plays nothing more.
  std::weak_ptr<TestWebEngine*> alive = alive_;
  dispatchAsyncMain([alive, request = std::move(request)] {
    auto engine = alive.lock();
    if (!engine || !(*engine)->playNavigation(request, NavigationType::Other)) return;
    dispatchAsyncMain([alive] {
      auto started = alive.lock();
      if (!started) return;
      (*started)->playStart();
      dispatchAsyncMain([alive] {
        if (auto finished = alive.lock()) (*finished)->playFinish();
      });
    });
  });
}

void TestWebEngine::evaluateScript(const std::string& script, ScriptCompletion completion) {
  evaluatedScripts_.push_back(script);
  std::optional<std::string> result;
  // A queued result is used up by the next script even when that script has no completion, so
  // results meant for later scripts shift by one.
  if (!queuedResults_.empty()) {
    result = std::move(queuedResults_.front());
    queuedResults_.pop_front();
  } else if (responder_) {
    result = responder_(script);
  }
  if (!completion) return;
  std::weak_ptr<TestWebEngine*> alive = alive_;
  // A real engine answers from its web process on a later turn, and never after it is gone.
  dispatchAsyncMain([alive, completion = std::move(completion), result = std::move(result)] {
    // The completion is skipped when the engine is destroyed before this turn runs.
    if (alive.lock()) completion(result);
  });
}

void TestWebEngine::stopLoading() {
  // Only the flag is cleared; the client is not told of any finish or failure.
  ++stopCount_;
  loading_ = false;
}

void TestWebEngine::goBack() { ++backCount_; }
void TestWebEngine::goForward() { ++forwardCount_; }

bool TestWebEngine::playNavigation(const URLRequest& request, NavigationType type) {
  const bool allowed = client_.engineShouldStartLoad(request, type);
  // Refused and non-top-level navigations leave the URL and history alone. The first allowed one
  // only sets the URL; later ones also make back possible. Forward is never changed here.
  if (allowed && request.isTopLevel()) {
    if (currentURL_) canGoBack_ = true;
    currentURL_ = request.url;
  }
  return allowed;
}

void TestWebEngine::playStart() {
  loading_ = true;
  client_.engineDidStartLoad();
}

void TestWebEngine::playFinish() {
  loading_ = false;
  client_.engineDidFinishLoad();
}

void TestWebEngine::playFail(const Error& error) {
  loading_ = false;
  client_.engineDidFailLoad(error);
}

bool TestWebEngine::postMessage(const std::string& name, const nlohmann::json& body) {
  return postMessageWithReply(name, body, nullptr);
}

bool TestWebEngine::postMessageWithReply(const std::string& name, const nlohmann::json& body,
                                         std::function<void(const nlohmann::json& value)> onReply) {
  // Handlers match by exact name; a name added twice still delivers once.
  if (std::find(messageHandlers_.begin(), messageHandlers_.end(), name) == messageHandlers_.end()) return false;
  // An empty onReply is passed as a default-constructed reply rather than as a wrapped empty
  // function.
  client_.engineDidReceiveScriptMessage(name, body, onReply ? ScriptMessageReply(std::move(onReply)) : ScriptMessageReply());
  return true;
}

TestWebEngineFactory::TestWebEngineFactory() : registry_(std::make_shared<TestWebEngine::Registry>()) {}

TestWebEngineFactory::~TestWebEngineFactory() { uninstall(); }

// The face a factory installs: the face it replaced, but for the engines. Once the factory has gone
// (or uninstalled it), engines come from that face again.
class TestWebEngineFactory::EngineFace final : public ForwardingFace {
 public:
  EngineFace(std::shared_ptr<Face> inner, TestWebEngineFactory& factory)
      : ForwardingFace(std::move(inner)), factory_(&factory) {}
  std::unique_ptr<WebEngine> createWebEngine(WebView& view, WebEngineClient& client) override {
    // After forgetFactory, this face, if it is still installed or kept as another face's previous
    // one, makes engines the way the face it wraps does.
    return factory_ ? factory_->createEngine(view, client) : ForwardingFace::createWebEngine(view, client);
  }
  void forgetFactory() { factory_ = nullptr; }

 private:
  TestWebEngineFactory* factory_;
};

void TestWebEngineFactory::install() {
  // A second install while installed does nothing.
  if (face_) return;
  previous_ = Face::installed();
  face_ = std::make_shared<EngineFace>(previous_, *this);
  Face::install(face_);
}

void TestWebEngineFactory::uninstall() {
  if (!face_) return;
  face_->forgetFactory();
  // The previous face is put back only if ours is still the installed one; a face installed over
  // ours stays, and ours just forwards from then on.
  if (Face::installed() == face_) Face::install(previous_);
  face_.reset();
  previous_.reset();
}

std::unique_ptr<WebEngine> TestWebEngineFactory::createEngine(WebView& view, WebEngineClient& client) {
  auto engine = std::make_unique<TestWebEngine>(view, client);
  // The shared registry lets the engine remove itself even after the factory is gone. Auto-load is
  // copied now, so later factory settings do not reach this engine.
  engine->registry_ = registry_;
  engine->setAutoLoad(autoLoad_);
  registry_->engines.push_back(engine.get());
  return engine;
}

// Returns a copy of the list.
std::vector<TestWebEngine*> TestWebEngineFactory::engines() const { return registry_->engines; }

TestWebEngine* TestWebEngineFactory::lastEngine() const {
  return registry_->engines.empty() ? nullptr : registry_->engines.back();
}

TestWebEngine* TestWebEngineFactory::engineOf(const WebView& view) const {
  for (TestWebEngine* engine : registry_->engines) {
    // Engines are matched by the address of their view.
    if (&engine->view() == &view) return engine;
  }
  return nullptr;
}

}  // namespace platform

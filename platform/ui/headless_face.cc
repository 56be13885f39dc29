#include "platform/ui/headless_face.h"

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/web_view.h"

namespace platform {
namespace {

inline constexpr const char* kLogNoEngine = "WebView: no web engine installed; the page stays empty";

// The engine of a web view without a screen: it shows nothing, loads nothing, and answers scripts with
// no result on a later turn, as an engine with an empty page would.
class EmptyWebEngine final : public WebEngine {
 public:
  void loadRequest(const URLRequest&) override {}
  void loadHTMLString(const std::string&, const std::optional<URL>&) override {}
  void evaluateScript(const std::string&, ScriptCompletion completion) override {
    if (completion) dispatchAsyncMain([completion = std::move(completion)] { completion(std::nullopt); });
  }
  void stopLoading() override {}
  void goBack() override {}
  void goForward() override {}
  bool canGoBack() const override { return false; }
  bool canGoForward() const override { return false; }
  bool isLoading() const override { return false; }
  std::optional<URL> currentURL() const override { return std::nullopt; }
  void setUserAgent(const std::string&) override {}
  void applySettings(const WebViewSettings&) override {}
  void addScriptMessageHandler(const std::string&) override {}
  void addUserScript(const std::string&) override {}
};

// A machine without a desktop has no other application to hand a URL to.
class NoURLOpener final : public URLOpener {
 public:
  bool canOpenURL(const URL&) override { return false; }
  bool openURL(const URL&) override { return false; }
};

}  // namespace

HeadlessFace::HeadlessFace()
    : opener_(std::make_unique<NoURLOpener>()), pasteboard_(std::make_unique<MemoryPasteboardBackend>()) {}

HeadlessFace::~HeadlessFace() = default;

std::unique_ptr<WebEngine> HeadlessFace::createWebEngine(WebView&, WebEngineClient&) {
  log(kLogNoEngine);
  return std::make_unique<EmptyWebEngine>();
}

}  // namespace platform

/*
 * Carries bridge answers from native services back to the page in the view controller's web view.
 * On the main thread, while a message reply is open, an answer joins the newest reply, and
 * sendReplies sends all open replies once the command queue reports it is empty. Otherwise the
 * answer becomes a callbackFromNative script, evaluated on the main thread; from another thread it
 * is queued there through a weak reference. After detach, evalJsOnMain does nothing, and the view
 * controller queries fall back to the original user agent, no whitelist match and no service
 * object.
 */
#include "platform/shell/command_delegate_impl.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/value_text.h"
#include "platform/shell/bridge_command.h"
#include "platform/shell/script_literal.h"
#include "platform/shell/user_agent_util.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/ui/web_view.h"

namespace shell {
namespace {

constexpr const char* kLogInvalidCallbackId = "Invalid callback id received by sendPluginResult";
constexpr std::size_t kMaxCallbackIdLength = 100;

}  // namespace

CommandDelegateImpl::CommandDelegateImpl(WebHostViewController* viewController) : viewController_(viewController) {}

bool CommandDelegateImpl::isValidCallbackId(const std::string& callbackId) {
  // An empty or 101-character identifier fails before the scan; the 0x80 test keeps
  // locale-dependent isalnum from accepting bytes outside ASCII.
  if (callbackId.empty() || callbackId.size() > kMaxCallbackIdLength) return false;
  return std::all_of(callbackId.begin(), callbackId.end(), [](unsigned char c) {
    return (c < 0x80 && std::isalnum(c)) || c == '.' || c == '_' || c == '-';
  });
}

std::string CommandDelegateImpl::callbackScript(const BridgeResult& result, const std::string& callbackId) {
  // The window.bridge guard turns the script into a no-op on a page where the bridge script never
  // ran. A result with status Ok passes 1 as the second argument.
  return "window.bridge&&window.bridge.callbackFromNative(" + scriptLiteral(callbackId) + "," +
         std::to_string(static_cast<int>(result.status())) + "," + scriptLiteral(result.message()) +
         "," + (result.keepCallback() ? "true" : "false") + ");";
}

void CommandDelegateImpl::sendPluginResult(const BridgeResult& result, const std::string& callbackId) {
  // A call the page made without callbacks carries this identifier; there is nobody to answer.
  if (callbackId == kInvalidCallbackId) return;
  if (!isValidCallbackId(callbackId)) {
    platform::log(kLogInvalidCallbackId);
    return;
  }
  if (platform::isMainThread()) {
    // After the action, the queue reads this flag through watchedCallbackAnswered, so an action
    // that answered and then threw gets no second answer.
    if (callbackId == watchedCallbackId_) watchedAnswered_ = true;
    if (!openReplies_.empty()) {
      // The same four values the script would pass, stored as one entry of the reply's list.
      openReplies_.back().answers.push_back(nlohmann::json::array(
          {callbackId, static_cast<int>(result.status()), result.message(), result.keepCallback()}));
      return;
    }
  }
  // Reached off the main thread, or when no reply is open.
  evalJs(callbackScript(result, callbackId));
}

void CommandDelegateImpl::answerThrough(platform::ScriptMessageReply reply) {
  // A reply that cannot be sent is dropped, so the answers for that message go out as scripts.
  if (reply.canSend()) openReplies_.push_back({std::move(reply)});
}

void CommandDelegateImpl::sendReplies() {
  // Taken out first: a reply's sending may run the page's code in an engine that answers at once.
  std::deque<OpenReply> replies = std::exchange(openReplies_, {});
  // The answers go as their JSON text, which the engine hands over as one string.
  for (OpenReply& open : replies) {
    // A reply with no answers sends JSON null, not the text of an empty array.
    open.reply.send(open.answers.empty() ? nlohmann::json() : nlohmann::json(platform::jsonText(open.answers)));
  }
}

void CommandDelegateImpl::watchAnswersTo(const std::string& callbackId) {
  watchedCallbackId_ = callbackId;
  watchedAnswered_ = false;
}

void CommandDelegateImpl::evalJs(const std::string& script) {
  if (platform::isMainThread()) {
    evalJsOnMain(script);
    return;
  }
  // The block holds only a weak reference, so a delegate freed before it runs is skipped.
  platform::dispatchAsyncMain([weak = weak_from_this(), script] {
    if (auto self = weak.lock()) self->evalJsOnMain(script);
  });
}

void CommandDelegateImpl::evalJsOnMain(const std::string& script) {
  if (!viewController_) return;
  if (auto webView = viewController_->webView()) webView->evaluateScript(script);
}

std::string CommandDelegateImpl::userAgent() const {
  return viewController_ ? viewController_->userAgent() : UserAgentUtil::originalUserAgent();
}

bool CommandDelegateImpl::URLIsWhitelisted(const platform::URL& url) const {
  return viewController_ && viewController_->whitelist().URLIsAllowed(url);
}

std::shared_ptr<BridgePlugin> CommandDelegateImpl::getCommandInstance(const std::string& serviceName) {
  return viewController_ ? viewController_->getCommandInstance(serviceName) : nullptr;
}

std::optional<std::filesystem::path> CommandDelegateImpl::pathForResource(const std::string& fileName) const {
  namespace fs = std::filesystem;
  const fs::path relative(fileName);
  // Absolute paths and any ".." part are refused before the filesystem is touched, so "a/../b" is
  // refused even though it stays inside www/.
  if (fileName.empty() || relative.is_absolute()) return std::nullopt;
  for (const fs::path& part : relative) {
    if (part == "..") return std::nullopt;
  }
  const fs::path root = platform::Bundle::main().resourcePath() / WebHostViewController::wwwFolderName;
  // A symbolic link inside www/ must not lead out of it.
  if (!platform::isRegularFileInside(root / relative, root)) return std::nullopt;
  std::error_code ec;
  // canonical resolves links, so the returned path is the file's real location.
  const fs::path candidate = fs::canonical(root / relative, ec);
  if (ec) return std::nullopt;
  return candidate;
}

}  // namespace shell

/*
 * Holds a random secret for each gate, builds the bridge script that carries it, and admits only
 * posted messages that contain it. admit sends text to admitText, which checks the size and a
 * fixed-length prefix before any JSON parsing, stores the parsed result in readMessage_ and passes
 * it to admitValue. admitValue requires an object whose token string equals the secret and that
 * has a calls entry. Every refusal goes through refuse, which logs only the first one since the
 * last pageDidStart.
 */
#include "platform/shell/bridge_message_gate.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/shell/bridge_script.h"
#include "platform/shell/script_literal.h"
#include "platform/ui/script_message_limit.h"

namespace shell {
namespace {

constexpr const char* kLogMessageRefused =
    "ERROR: bridge message refused: it does not carry the secret of the application's page (a frame of "
    "another origin?); further refusals on this page are not logged";
constexpr const char* kLogTextRefused =
    "ERROR: bridge message refused: %@; further refusals on this page are not logged";
constexpr const char* kLogTextTooLarge =
    "ERROR: bridge message refused: it holds %@ bytes, more than the %@ a message may hold; further refusals on "
    "this page are not logged";
constexpr const char* kRandomSourceFailed =
    "hybridapp: the system's random source failed; the bridge cannot be secured, so the application stops\n";
// Sixteen bytes give a 32-character hex secret.
constexpr std::size_t kTokenBytes = 16;

std::string randomToken() {
  std::array<unsigned char, kTokenBytes> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may fill fewer bytes than asked, so the loop resumes at `filled`, and an EINTR is
    // simply retried.
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    // A zero return or any error other than EINTR ends the process.
    if (got <= 0) {
      // Without a secret any frame could call the services; stopping is the only safe answer.
      std::fputs(kRandomSourceFailed, stderr);
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // The high nibble comes first, so byte 0xa7 becomes "a7".
    token += kHex[b >> 4];
    token += kHex[b & 0xf];
  }
  return token;
}

// Compares without stopping at the first difference, so the time taken tells nothing of the secret.
bool sameSecret(std::string_view given, std::string_view secret) {
  // An early return on length is harmless because every secret is 32 characters long.
  if (given.size() != secret.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    // Any differing bit stays set in `difference`, so a single mismatch anywhere makes the result
    // false.
    difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
  }
  return difference == 0;
}

}  // namespace

BridgeMessageGate::BridgeMessageGate()
    : token_(randomToken()), textPrefix_(std::string("{\"") + kTokenKey + "\":\"" + token_ + "\"") {}

std::string BridgeMessageGate::bridgeScript() const {
  // bridge.js is a function expression of the secret and of the size limit; the call gives it both as
  // literals.
  return std::string(kBridgeScriptText) + kSecretCallOpen + scriptLiteral(token_) + ", " +
         std::to_string(platform::kMaxScriptMessageBytes) + kSecretCallClose;
}

const nlohmann::json* BridgeMessageGate::admit(const nlohmann::json& message) {
  if (message.is_string()) return admitText(message.get_ref<const std::string&>());
  return admitValue(message);
}

const nlohmann::json* BridgeMessageGate::admitText(const std::string& text) {
  // Both tests look at a fixed number of bytes: a refused text costs the same whatever its size.
  if (text.size() > platform::kMaxScriptMessageBytes) {
    // The size is checked before the prefix, so an oversized text is refused with a size message
    // and never compared.
    refuse(kLogTextTooLarge, std::to_string(text.size()), std::to_string(platform::kMaxScriptMessageBytes));
    return nullptr;
  }
  // The prefix stops before the closing brace, so `{"token":"<secret>"` may be followed by
  // anything, such as `,"calls":[…]}`.
  if (text.size() < textPrefix_.size() ||
      !sameSecret(std::string_view(text).substr(0, textPrefix_.size()), textPrefix_)) {
    refuse(kLogMessageRefused);
    return nullptr;
  }
  platform::JSONReadResult read = platform::readJSON(text);
  if (!read) {
    refuse(kLogTextRefused, read.error);
    return nullptr;
  }
  // readMessage_ is replaced on every text message, so a pointer returned for the previous text
  // stops being valid here.
  readMessage_ = std::move(read.value);
  // Even with the prefix matched, the parsed object must still pass the value checks.
  return admitValue(readMessage_);
}

const nlohmann::json* BridgeMessageGate::admitValue(const nlohmann::json& message) {
  if (message.is_object()) {
    const auto token = message.find(kTokenKey);
    const auto calls = message.find(kCallsKey);
    if (token != message.end() && calls != message.end() && token->is_string() &&
        sameSecret(token->get_ref<const std::string&>(), token_)) {
      // The pointer refers into `message` itself, so it lives only as long as the caller's value
      // or readMessage_.
      return &*calls;
    }
  }
  refuse(kLogMessageRefused);
  return nullptr;
}

void BridgeMessageGate::refuse(const char* format, const std::string& reason, const std::string& detail) {
  // Only the first refusal after pageDidStart reaches the log.
  if (refusalLogged_) return;
  refusalLogged_ = true;
  // Empty strings mark the fill-ins the format does not use: kLogMessageRefused takes none,
  // kLogTextRefused one, kLogTextTooLarge two.
  if (reason.empty()) {
    platform::log(format);
  } else if (detail.empty()) {
    platform::log(format, {reason});
  } else {
    platform::log(format, {reason, detail});
  }
}

}  // namespace shell

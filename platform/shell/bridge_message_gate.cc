#include "platform/shell/bridge_message_gate.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/shell/bridge_script.h"
#include "platform/shell/script_literal.h"

namespace shell {
namespace {

constexpr const char* kLogMessageRefused =
    "ERROR: bridge message refused: it does not carry the secret of the application's page (a frame of "
    "another origin?); further refusals on this page are not logged";
constexpr const char* kLogTextRefused =
    "ERROR: bridge message refused: %@; further refusals on this page are not logged";
constexpr const char* kRandomSourceFailed =
    "hybridapp: the system's random source failed; the bridge cannot be secured, so the application stops\n";
constexpr std::size_t kTokenBytes = 16;

std::string randomToken() {
  std::array<unsigned char, kTokenBytes> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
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
    token += kHex[b >> 4];
    token += kHex[b & 0xf];
  }
  return token;
}

// Compares without stopping at the first difference, so the time taken tells nothing of the secret.
bool sameSecret(const std::string& given, const std::string& secret) {
  if (given.size() != secret.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
  }
  return difference == 0;
}

}  // namespace

BridgeMessageGate::BridgeMessageGate() : token_(randomToken()) {}

std::string BridgeMessageGate::bridgeScript() const {
  // bridge.js is a function expression of the secret; the call gives it the secret as a literal.
  return std::string(kBridgeScriptText) + kSecretCallOpen + scriptLiteral(token_) + kSecretCallClose;
}

const nlohmann::json* BridgeMessageGate::admit(const nlohmann::json& message) {
  if (message.is_string()) {
    platform::JSONReadResult read = platform::readJSON(message.get_ref<const std::string&>());
    if (!read) {
      refuse(kLogTextRefused, read.error);
      return nullptr;
    }
    readMessage_ = std::move(read.value);
    return admitValue(readMessage_);
  }
  return admitValue(message);
}

const nlohmann::json* BridgeMessageGate::admitValue(const nlohmann::json& message) {
  if (message.is_object()) {
    const auto token = message.find(kTokenKey);
    const auto calls = message.find(kCallsKey);
    if (token != message.end() && calls != message.end() && token->is_string() &&
        sameSecret(token->get_ref<const std::string&>(), token_)) {
      return &*calls;
    }
  }
  refuse(kLogMessageRefused);
  return nullptr;
}

void BridgeMessageGate::refuse(const char* format, const std::string& reason) {
  if (refusalLogged_) return;
  refusalLogged_ = true;
  if (reason.empty()) {
    platform::log(format);
  } else {
    platform::log(format, {reason});
  }
}

}  // namespace shell

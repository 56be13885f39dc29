// The answer schemes become the application's on the desktop once the credentials are known.

#include <utility>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/value_text.h"
#include "platform/share/answer_scheme.h"
#include "platform/ui/application.h"
#include "platform/ui/face.h"

namespace share {
namespace {

// Info.plist holds an array of URL type dictionaries, each of which may list schemes under
// kURLSchemesKey.
constexpr const char* kURLTypesKey = "CFBundleURLTypes";
constexpr const char* kURLSchemesKey = "CFBundleURLSchemes";
constexpr const char* kLogOwnScheme =
    "share: the answer scheme %@ of family %ld is one of the application's own; it is not claimed";

// Whether the application's Info.plist names `scheme` among its own URL schemes.
bool isApplicationScheme(const std::string& scheme) {
  const nlohmann::json& info = platform::Bundle::main().infoDictionary();
  const auto types = info.find(kURLTypesKey);
  if (types == info.end() || !types->is_array()) return false;
  // Entries of the wrong JSON kind are skipped rather than ending the search, so one malformed
  // type does not hide the others.
  for (const nlohmann::json& type : *types) {
    if (!type.is_object()) continue;
    const auto schemes = type.find(kURLSchemesKey);
    if (schemes == type.end() || !schemes->is_array()) continue;
    for (const nlohmann::json& own : *schemes) {
      // The own scheme goes through schemeOfURLText with a ":" appended, which lowers its case:
      // "MyApp" matches the answer scheme "myapp", and an entry that is no valid scheme never
      // matches.
      if (own.is_string() && schemeOfURLText(own.get<std::string>() + ":") == scheme) return true;
    }
  }
  return false;
}

}  // namespace

// The schemes are worked out on the calling thread, and the closure takes its own copy, so it
// needs nothing from the caller after this returns.
void claimAnswerSchemes(const std::map<int, FamilyConfiguration>& configurations) {
  std::vector<std::pair<int, std::string>> schemes;
  for (const auto& [family, configuration] : configurations) {
    if (std::optional<std::string> scheme = answerSchemeOf(family, configuration)) {
      schemes.emplace_back(family, *scheme);
    }
  }
  // With no scheme to claim, nothing is posted to the main queue.
  if (schemes.empty()) return;
  // The face and the bundle belong to the main thread.
  platform::dispatchAsyncMain([schemes = std::move(schemes)] {
    for (const auto& [family, scheme] : schemes) {
      // A scheme of the application's own is skipped and logged; the other families' schemes are
      // still claimed.
      if (isApplicationScheme(scheme)) {
        platform::log(kLogOwnScheme, {platform::textSummary(scheme), static_cast<long>(family)});
        continue;
      }
      platform::Face::current().urlOpener().claimScheme(scheme);
    }
  });
}

}  // namespace share

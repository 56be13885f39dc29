#pragma once

// The sharing library: registration of the application with its platform families, each family's
// configuration and client library, and the answers that the platforms' applications send back as
// opened URLs.
//
// Every operation but installOpenURLHook is safe from any thread. The application registers on the
// URL session's callback thread while the main thread runs; readers see the state before a
// registration or after it, never half of it.

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/share/family_configuration.h"
#include "platform/share/share_types.h"

namespace share {

// The last answer URL that a platform's application opened into this application.
struct ShareAnswer {
  int family = 0;
  std::string url;
  std::string sourceApplication;
};

class ShareLibrary {
 public:
  // Called with a family number when that family's client library is not linked yet.
  using ImportHook = std::function<void(int family)>;
  // Called with a family number and an empty configuration to fill.
  using ConfigurationHook = std::function<void(int family, FamilyConfiguration& configuration)>;

  // Registers the application. For each number of `platformList` (an array of platform numbers), in
  // order, synchronously on the calling thread: maps it to its family, calls `configurationHook` on a
  // new configuration, calls `importHook` when the family is not linked yet, and keeps the
  // configuration as the family's (replacing an earlier one). No lock is held while a hook runs, so
  // the hooks may use ShareConnector and the readers below; a registration started from inside a hook
  // is refused.
  static void registerApp(const std::string& appKey, const nlohmann::json& platformList,
                          const ImportHook& importHook, const ConfigurationHook& configurationHook);

  static bool isRegistered();
  static std::string appKey();
  // The configuration and link state of a family; a platform number is taken as its family.
  static std::optional<FamilyConfiguration> configuration(int family);
  static bool isLinked(int family);

  // Setup operations for the configuration hook. Each argument is the value as the application
  // received it; only texts are stored, anything else is left out without stopping the others.
  static void setupQQ(FamilyConfiguration& configuration, const nlohmann::json& appId,
                      const nlohmann::json& appKey, const nlohmann::json& authType);
  static void setupWeChat(FamilyConfiguration& configuration, const nlohmann::json& appId,
                          const nlohmann::json& appSecret);
  static void setupSinaWeibo(FamilyConfiguration& configuration, const nlohmann::json& appKey,
                             const nlohmann::json& appSecret, const nlohmann::json& redirectUri,
                             const nlohmann::json& authType);

  // Attaches the library to the application's open-URL path once the application's delegate is set,
  // so that the platforms' answers reach it before the delegate sees the URL. Main thread only, like
  // the application; installing twice is harmless.
  static void installOpenURLHook();
  // Offers an opened URL to the linked families; the family that recognised it as its answer, if any.
  static std::optional<int> handleOpenURL(const std::string& url, const std::string& sourceApplication);
  static std::optional<ShareAnswer> lastAnswer();

  // Forgets registration, configurations, links and answers (tests start from a fresh library).
  static void resetForTesting();

 private:
  friend class ShareConnector;
  static void markLinked(int family);
};

}  // namespace share

#include "platform/share/platform_client.h"

#include <filesystem>
#include <system_error>

#include "platform/foundation/log.h"
#include "platform/foundation/url.h"
#include "platform/share/answer_scheme.h"
#include "platform/share/share_library.h"
#include "platform/share/share_state_handler.h"
#include "platform/share/share_url_format.h"
#include "platform/ui/application.h"

namespace share {
namespace {

constexpr const char* kLogImageLeftOut = "share: image left out, neither a web URL nor an existing file: %@";
constexpr const char* kNotUsable = "the platform is not registered, or its client application is not installed";
constexpr const char* kTooLong = "the share is too long to hand to the client application";
constexpr const char* kNotOpened = "the client application could not be started";
// Logged addresses are cut to this length: they come from the page.
constexpr std::size_t kLoggedAddressLength = 200;

std::optional<platform::URL> schemeURL(int platform) {
  const std::optional<std::string> scheme = shareSchemeOf(platform);
  if (!scheme) return std::nullopt;
  return platform::URL::parse(*scheme + "://share");
}

// The client receives an image as a web address or as the path of a file it can read; anything else
// would only make it fail later.
std::optional<std::string> imageAddress(const std::optional<std::string>& address) {
  if (!address || address->empty()) return std::nullopt;
  if (std::optional<platform::URL> url = platform::URL::parse(*address)) {
    const std::string scheme = url->scheme();
    if (scheme == "http" || scheme == "https") return address;
    if (scheme == "file") return url->filePath().empty() ? std::nullopt : std::optional(url->filePath());
  }
  std::error_code error;
  const std::filesystem::path path(*address);
  if (path.is_absolute() && std::filesystem::is_regular_file(path, error)) return address;
  platform::log(kLogImageLeftOut, {address->substr(0, kLoggedAddressLength)});
  return std::nullopt;
}

}  // namespace

bool PlatformClient::isInstalled(int platform) {
  const std::optional<platform::URL> url = schemeURL(platform);
  return url && platform::Application::shared().canOpenURL(*url);
}

bool PlatformClient::isUsable(int platform) {
  if (!schemeURL(platform)) return false;
  const int family = shareFamilyOf(platform);
  if (!ShareLibrary::isLinked(family)) return false;
  const std::optional<FamilyConfiguration> configuration = ShareLibrary::configuration(family);
  if (!configuration || !answerSchemeOf(family, *configuration)) return false;
  return isInstalled(platform);
}

std::optional<platform::Error> PlatformClient::share(int platform, const ShareContent& content,
                                                     const std::string& shareId) {
  if (!isUsable(platform)) return shareError(kShareErrorCannotHandOver, kNotUsable);
  const int family = shareFamilyOf(platform);
  ShareRequest request;
  request.id = shareId;
  request.platform = platform;
  request.app = appIdentifierOf(family, *ShareLibrary::configuration(family)).value_or("");
  request.type = content.type;
  request.title = content.title;
  request.text = content.text;
  if (content.url) request.url = content.url->absoluteString();
  request.image = imageAddress(content.image);
  request.thumbnail = imageAddress(content.thumbnail);

  const std::optional<std::string> text = makeShareURL(request);
  if (!text) return shareError(kShareErrorCannotHandOver, kTooLong);
  const std::optional<platform::URL> url = platform::URL::parse(*text);
  if (!url || !platform::Application::shared().openURL(*url)) return shareError(kShareErrorCannotHandOver, kNotOpened);
  return std::nullopt;
}

}  // namespace share

/*
 * Decides whether a platform's client application can take a share and hands the share over as a
 * URL. isUsable chains the checks: the platform has a share scheme, its family is linked, the
 * family's configuration yields an answer scheme, and a handler for the share scheme exists. share
 * then fills a ShareRequest with the caller's identifier, the family's app identifier and the
 * content, passing image and thumbnail through imageAddress, lets makeShareURL encode it and opens
 * the result; each failure becomes a kShareErrorCannotHandOver error.
 */
#include "platform/share/platform_client.h"

#include <filesystem>
#include <system_error>

#include "platform/foundation/bundle.h"
#include "platform/foundation/local_file_access.h"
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
constexpr const char* kLogImageOutsideBundle =
    "share: image left out, a local file outside the application's bundle: %@";
constexpr const char* kNotUsable = "the platform is not registered, or its client application is not installed";
constexpr const char* kTooLong = "the share is too long to hand to the client application";
constexpr const char* kNotOpened = "the client application could not be started";
// Logged addresses are cut to this length: they come from the page.
constexpr std::size_t kLoggedAddressLength = 200;

std::optional<platform::URL> schemeURL(int platform) {
  const std::optional<std::string> scheme = shareSchemeOf(platform);
  if (!scheme) return std::nullopt;
  // The URL "<scheme>://share" only probes for a handler; the share itself travels in the URL that
  // makeShareURL builds.
  return platform::URL::parse(*scheme + "://share");
}

// The client receives an image as a web address or as the path of a file it can read; anything else
// would only make it fail later. A local file is one of the bundle's: the page names the address, and
// a file of the user's must not go to another application.
std::optional<std::string> imageAddress(const std::optional<std::string>& address) {
  // An absent or empty address gives no image; the share still goes out without it.
  if (!address || address->empty()) return std::nullopt;
  const std::optional<platform::URL> url = platform::URL::parse(*address);
  // Web addresses pass unchanged; nothing checks that they can be reached.
  if (url && (url->scheme() == "http" || url->scheme() == "https")) return address;
  const std::filesystem::path path(*address);
  if (url && url->isFileURL()) {
    if (platform::isLocalFileOutsideBundle(*url)) {
      platform::log(kLogImageOutsideBundle, {address->substr(0, kLoggedAddressLength)});
      return std::nullopt;
    }
    // A file URL is handed on as its file path rather than as URL text; one with an empty path
    // gives no image.
    return url->filePath().empty() ? std::nullopt : std::optional(url->filePath());
  }
  // A plain absolute path must lie inside the bundle's resource path; a relative path falls
  // through to the test below, which accepts only absolute paths, so it is always left out.
  if (path.is_absolute() && !platform::isPathInside(path, platform::Bundle::main().resourcePath())) {
    platform::log(kLogImageOutsideBundle, {address->substr(0, kLoggedAddressLength)});
    return std::nullopt;
  }
  std::error_code error;
  // The error_code overload keeps a missing or unreadable file from throwing; such a file counts
  // as not a regular file.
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
  // Without an answer scheme the client could never answer, and the share would only wait in
  // ClientShares until ended as cancelled, so it is refused here.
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
  // isUsable has just found a configuration for this family; an identifier missing from it becomes
  // an empty text.
  request.app = appIdentifierOf(family, *ShareLibrary::configuration(family)).value_or("");
  request.type = content.type;
  request.title = content.title;
  request.text = content.text;
  if (content.url) request.url = content.url->absoluteString();
  request.image = imageAddress(content.image);
  request.thumbnail = imageAddress(content.thumbnail);

  const std::optional<std::string> text = makeShareURL(request);
  // Any nullopt from makeShareURL is reported as a share too long to hand over.
  if (!text) return shareError(kShareErrorCannotHandOver, kTooLong);
  const std::optional<platform::URL> url = platform::URL::parse(*text);
  // nullopt is returned once the URL was opened: the share left this application, which does not
  // mean the client accepted it.
  if (!url || !platform::Application::shared().openURL(*url)) return shareError(kShareErrorCannotHandOver, kNotOpened);
  return std::nullopt;
}

}  // namespace share

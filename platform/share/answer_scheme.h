#pragma once

// The URL schemes under which the platforms' applications answer a share: each platform's application
// opens a URL of a scheme made from the identifier that the platform issued to this application:
// "wx" and the WeChat app identifier, "qq" and the QQ app identifier, "wb" and the Sina Weibo app key.

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "platform/share/family_configuration.h"

namespace share {

// The longest identifier an answer scheme is made from; the platforms issue identifiers of a few dozen
// characters at most.
inline constexpr std::size_t kMaxAnswerIdentifierLength = 64;

// The answer scheme of a family with this configuration, in lower case; nullopt when the family has
// none or its configuration lacks the identifier the scheme is made from. A scheme has the family's
// shape (its prefix and an identifier of 1 to kMaxAnswerIdentifierLength scheme characters) and is
// never one the desktop uses for anything else (isReservedScheme).
std::optional<std::string> answerSchemeOf(int family, const FamilyConfiguration& configuration);

// The identifier that the platform issued to this application and that its answer scheme is made
// from: the app identifier of WeChat and QQ, the app key of Sina Weibo.
std::optional<std::string> appIdentifierOf(int family, const FamilyConfiguration& configuration);

// The answer scheme of a family for that identifier; a platform's client application uses it to find
// where to answer.
std::optional<std::string> answerSchemeForIdentifier(int family, const std::optional<std::string>& identifier);

// Whether the desktop uses `scheme` for something other than a platform's answers: the web, files,
// mail, data and script URLs, magnet links and the platforms' own share schemes.
bool isReservedScheme(const std::string& scheme);

// Claims the answer schemes of `configurations` (by family) for this application on the desktop, on
// the next turn of the main queue: the credentials, and with them the schemes, arrive at run time.
// A family whose identifier makes no answer scheme claims nothing, and a scheme of the application's
// own (its Info.plist URL types) is never claimed for an answer (one log line says so).
// Safe from any thread.
void claimAnswerSchemes(const std::map<int, FamilyConfiguration>& configurations);

// The scheme of a URL text in lower case; nullopt when the text does not start with a valid scheme.
std::optional<std::string> schemeOfURLText(const std::string& url);

}  // namespace share

#include "platform/share/share_url_format.h"

#include <charconv>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include <glib.h>

#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/url.h"

namespace share {
namespace {


constexpr const char* kKeyId = "id";
constexpr const char* kKeyPlatform = "platform";
constexpr const char* kKeyApp = "app";
constexpr const char* kKeyType = "type";
constexpr const char* kKeyTitle = "title";
constexpr const char* kKeyText = "text";
constexpr const char* kKeyURL = "url";
constexpr const char* kKeyImage = "image";
constexpr const char* kKeyThumbnail = "thumbnail";
constexpr const char* kKeyState = "state";

constexpr std::size_t kMaxShareIdLength = 64;

// One table serves both writing (nameOf) and reading (valueNamed), so a pair added here is
// understood in both directions.
const std::vector<std::pair<ShareContentType, std::string_view>> kTypeNames = {
    {ShareContentTypeAuto, "auto"}, {ShareContentTypeImage, "image"}, {ShareContentTypeWebPage, "webpage"}};
const std::vector<std::pair<ShareResponseState, std::string_view>> kStateNames = {
    {Success, "success"}, {Cancel, "cancel"}, {Failure, "failure"}};

template <typename Value>
std::optional<Value> valueNamed(const std::vector<std::pair<Value, std::string_view>>& names, std::string_view name) {
  for (const auto& [value, text] : names) {
    if (text == name) return value;
  }
  return std::nullopt;
}

template <typename Value>
std::string_view nameOf(const std::vector<std::pair<Value, std::string_view>>& names, Value value) {
  for (const auto& [candidate, text] : names) {
    if (candidate == value) return text;
  }
  return {};
}

std::string escaped(const std::string& value) {
  // With no reserved characters allowed and UTF-8 not allowed, everything outside the unreserved
  // set is escaped, non-ASCII bytes and "+" included: "a b&c" becomes "a%20b%26c".
  platform::GCharPtr text(g_uri_escape_string(value.c_str(), nullptr, FALSE));
  return text.get();
}

class QueryBuilder {
 public:
  void add(const char* name, const std::string& value) {
    // The first parameter opens the query with "?" and later ones follow "&", giving
    // "?id=…&platform=…".
    query_ += query_.empty() ? "?" : "&";
    query_ += name;
    query_ += '=';
    query_ += escaped(value);
  }
  // An absent value writes nothing, so an absent content field is missing from the URL rather than
  // empty, and take gives nullopt for it again when the URL is read.
  void add(const char* name, const std::optional<std::string>& value) {
    if (value) add(name, *value);
  }
  const std::string& text() const { return query_; }

 private:
  std::string query_;
};

using Query = std::map<std::string, std::string>;

// Nothing, with the reason for the log.
template <typename Result>
std::optional<Result> refuse(std::string* problem, const char* why) {
  // A null `problem` is allowed; the caller then gets only the nullopt.
  if (problem) *problem = why;
  return std::nullopt;
}

// The URL's parameters decoded, when the URL has the shape "<scheme>://share?<query>".
std::optional<Query> readQuery(const std::string& text, std::string* problem) {
  auto fail = [&](const char* why) { return refuse<Query>(problem, why); };
  // The length is tested before anything is parsed.
  if (text.size() > kMaxShareURLLength) return fail("longer than the longest share URL");
  std::optional<platform::URL> url = platform::URL::parse(text);
  if (!url || url->scheme().empty()) return fail("not an absolute URL");
  // The host must be exactly kShareURLHost with no path at all, so ".../share/x?..." is refused.
  if (url->host() != kShareURLHost || !url->path().empty()) return fail("not addressed to \"share\"");
  Query query;
  const std::string encoded = url->query();
  std::string_view rest = encoded;
  while (!rest.empty()) {
    const std::size_t end = rest.find('&');
    const std::string_view pair = rest.substr(0, end);
    // After the last pair there is no "&", so `rest` becomes empty and the loop ends.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Empty pairs from "&&" or a trailing "&" are skipped: "id=a&&platform=1&" yields two
    // parameters.
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    // A bare "flag" refuses the whole URL, while "flag=" is kept with an empty value.
    if (equals == std::string_view::npos) return fail("a parameter without a value");
    // Names are not unescaped; they are compared exactly as written in the URL.
    const std::string name(pair.substr(0, equals));
    const std::string raw(pair.substr(equals + 1));
    // Unescaping fails on a broken escape or an escaped NUL.
    platform::GCharPtr value(g_uri_unescape_string(raw.c_str(), nullptr));
    // Only %XX sequences are decoded, so a "+" stays a plus sign.
    if (!value || !g_utf8_validate(value.get(), -1, nullptr)) return fail("a value that is not UTF-8 text");
    // Names that no reader takes stay in the map and are ignored; only a repeat of any name fails.
    if (!query.emplace(name, value.get()).second) return fail("a parameter given twice");
  }
  return query;
}

std::optional<std::string> take(const Query& query, const char* name) {
  auto found = query.find(name);
  if (found == query.end()) return std::nullopt;
  return found->second;
}

std::optional<int> platformNumber(const std::optional<std::string>& text) {
  // At most four characters keeps from_chars far from int overflow: "22" reads as 22, "22x" fails
  // the end test, "00022" is too long.
  if (!text || text->empty() || text->size() > 4) return std::nullopt;
  int number = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return number;
}

// What both URLs begin with: a valid share identifier and a platform a share can go to.
struct Header {
  // The whole decoded query is kept so that each parser can take its own fields after the header.
  Query query;
  std::string id;
  int platform = 0;
};

std::optional<Header> readHeader(const std::string& url, std::string* problem) {
  std::optional<Query> query = readQuery(url, problem);
  if (!query) return std::nullopt;
  Header header{std::move(*query), {}, 0};
  // A missing id becomes "", which isValidShareId refuses.
  header.id = take(header.query, kKeyId).value_or("");
  if (!isValidShareId(header.id)) return refuse<Header>(problem, "no valid share id");
  const std::optional<int> number = platformNumber(take(header.query, kKeyPlatform));
  if (!number || !isSharePlatform(*number)) return refuse<Header>(problem, "no platform a share can go to");
  header.platform = *number;
  return header;
}

}  // namespace

std::optional<std::string> shareSchemeOf(int platform) {
  // The platform is mapped to its family first, so every platform of one family shares a scheme;
  // other families get nullopt.
  switch (shareFamilyOf(platform)) {
    case WeChatFamily:
      return kWeChatShareScheme;
    case QQFamily:
      return kQQShareScheme;
    case SinaWeibo:
      return kSinaWeiboShareScheme;
    default:
      return std::nullopt;
  }
}

std::optional<int> familyOfShareScheme(const std::string& scheme) {
  for (int family : {static_cast<int>(WeChatFamily), static_cast<int>(QQFamily), static_cast<int>(SinaWeibo)}) {
    // Comparing an optional with a string never matches nullopt, and the comparison is
    // case-sensitive.
    if (shareSchemeOf(family) == scheme) return family;
  }
  return std::nullopt;
}

std::optional<ShareResponseState> answerStateNamed(const std::string& name) { return valueNamed(kStateNames, name); }

std::string newShareId() {
  platform::GCharPtr id(g_uuid_string_random());
  return id.get();
}

bool isValidShareId(const std::string& id) {
  // A random UUID string (36 hex digits and dashes) passes this test, so newShareId's output is
  // always valid.
  if (id.empty() || id.size() > kMaxShareIdLength) return false;
  for (char c : id) {
    if (!g_ascii_isalnum(c) && c != '-') return false;
  }
  return true;
}

std::optional<std::string> makeShareURL(const ShareRequest& request) {
  const std::optional<std::string> scheme = shareSchemeOf(request.platform);
  // Both a scheme and the platform check are required; either failing means no URL.
  if (!scheme || !isSharePlatform(request.platform)) return std::nullopt;
  QueryBuilder query;
  query.add(kKeyId, request.id);
  query.add(kKeyPlatform, std::to_string(request.platform));
  query.add(kKeyApp, request.app);
  query.add(kKeyType, std::string(nameOf(kTypeNames, request.type)));
  query.add(kKeyTitle, request.title);
  query.add(kKeyText, request.text);
  query.add(kKeyURL, request.url);
  query.add(kKeyImage, request.image);
  query.add(kKeyThumbnail, request.thumbnail);
  // The host follows the scheme directly, and the query text already starts with "?".
  std::string url = *scheme + "://" + kShareURLHost + query.text();
  if (url.size() > kMaxShareURLLength) return std::nullopt;
  return url;
}

std::optional<ShareRequest> parseShareURL(const std::string& url, std::string* problem) {
  std::optional<Header> header = readHeader(url, problem);
  if (!header) return std::nullopt;
  // readHeader has already parsed this same text successfully, so the parse here yields a URL.
  const std::optional<int> family = familyOfShareScheme(platform::URL::parse(url)->scheme());
  if (!family) return refuse<ShareRequest>(problem, "not of a share scheme");
  // The scheme decides which client application receives the share, so a platform from another
  // family under this scheme is refused.
  if (shareFamilyOf(header->platform) != *family) return refuse<ShareRequest>(problem, "no platform of this scheme");
  ShareRequest request;
  request.id = header->id;
  request.platform = header->platform;
  request.app = take(header->query, kKeyApp).value_or("");
  // Unlike the content fields, the app identifier is required and may not be empty.
  if (request.app.empty()) return refuse<ShareRequest>(problem, "no application identifier");
  // A missing type reads as "", which matches no name, so a share without a type is refused.
  const std::optional<ShareContentType> type = valueNamed(kTypeNames, take(header->query, kKeyType).value_or(""));
  if (!type) return refuse<ShareRequest>(problem, "no known content type");
  request.type = *type;
  request.title = take(header->query, kKeyTitle);
  request.text = take(header->query, kKeyText);
  request.url = take(header->query, kKeyURL);
  request.image = take(header->query, kKeyImage);
  request.thumbnail = take(header->query, kKeyThumbnail);
  return request;
}

std::optional<std::string> makeAnswerURL(const std::string& answerScheme, const ShareAnswerMessage& answer) {
  const std::string_view state = nameOf(kStateNames, answer.state);
  // `answerScheme` comes from the caller, so it is rejected when empty here and checked again
  // below.
  if (state.empty() || answerScheme.empty()) return std::nullopt;
  QueryBuilder query;
  query.add(kKeyId, answer.id);
  query.add(kKeyPlatform, std::to_string(answer.platform));
  query.add(kKeyState, std::string(state));
  std::string url = answerScheme + "://" + kShareURLHost + query.text();
  // Parsing the assembled text back confirms that the caller's scheme yields an absolute URL with
  // a scheme.
  std::optional<platform::URL> parsed = platform::URL::parse(url);
  if (!parsed || parsed->scheme().empty() || url.size() > kMaxShareURLLength) return std::nullopt;
  return url;
}

std::optional<ShareAnswerMessage> parseAnswerURL(const std::string& url, std::string* problem) {
  std::optional<Header> header = readHeader(url, problem);
  if (!header) return std::nullopt;
  // A missing state reads as "" and is refused like an unknown name.
  const std::optional<ShareResponseState> state = valueNamed(kStateNames, take(header->query, kKeyState).value_or(""));
  if (!state) return refuse<ShareAnswerMessage>(problem, "no known state");
  return ShareAnswerMessage{header->id, header->platform, *state};
}

}  // namespace share

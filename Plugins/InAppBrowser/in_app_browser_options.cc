#include "Plugins/InAppBrowser/in_app_browser_options.h"

#include <algorithm>
#include <array>
#include <variant>
#include <vector>

#include "platform/shell/config_file.h"

namespace inappbrowser {
namespace {

constexpr char kPairSeparator = ',';
constexpr char kKeyValueSeparator = '=';
constexpr const char* kYes = "yes";
constexpr const char* kNo = "no";

// A value as its form types it: a number (only whether it is zero matters to a yes/no option), yes or
// no, or a text.
struct NumberValue {
  bool zero;
};
using TypedValue = std::variant<NumberValue, bool, std::string>;

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal number with an optional sign and an optional fraction ("1", "-0", "2.50", ".5").
// Nothing when the whole text is not one.
std::optional<NumberValue> readNumber(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  bool zero = true;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (isDigit(c)) {
      digits = true;
      zero = zero && c == '0';
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  return NumberValue{zero};
}

TypedValue typeOf(const std::string& value, const std::string& lowered) {
  if (auto number = readNumber(lowered)) return *number;
  if (lowered == kYes) return true;
  if (lowered == kNo) return false;
  return value;
}

// How a text reads as yes or no: yes when, after leading blanks, it begins with Y, T (either case) or a
// digit 1 to 9; no otherwise, the empty text included.
bool textAsBool(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\n\r\f\v");
  if (start == std::string_view::npos) return false;
  const char c = text[start];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool asBool(const TypedValue& value) {
  if (const auto* number = std::get_if<NumberValue>(&value)) return !number->zero;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag;
  return textAsBool(std::get<std::string>(value));
}

using BoolOption = bool InAppBrowserOptions::*;
using TextOption = std::optional<std::string> InAppBrowserOptions::*;

}  // namespace

// The option names are the keys of the option text; a key is matched after it is lower-cased.
struct OptionTable {
  static constexpr std::array<std::pair<const char*, BoolOption>, 11> kBoolOptions{{
      {"location", &InAppBrowserOptions::location_},
      {"toolbar", &InAppBrowserOptions::toolbar_},
      {"clearcache", &InAppBrowserOptions::clearcache_},
      {"clearsessioncache", &InAppBrowserOptions::clearsessioncache_},
      {"enableviewportscale", &InAppBrowserOptions::enableviewportscale_},
      {"mediaplaybackrequiresuseraction", &InAppBrowserOptions::mediaplaybackrequiresuseraction_},
      {"allowinlinemediaplayback", &InAppBrowserOptions::allowinlinemediaplayback_},
      {"keyboarddisplayrequiresuseraction", &InAppBrowserOptions::keyboarddisplayrequiresuseraction_},
      {"suppressesincrementalrendering", &InAppBrowserOptions::suppressesincrementalrendering_},
      {"hidden", &InAppBrowserOptions::hidden_},
      {"disallowoverscroll", &InAppBrowserOptions::disallowoverscroll_},
  }};
  static constexpr std::array<std::pair<const char*, TextOption>, 4> kTextOptions{{
      {"closebuttoncaption", &InAppBrowserOptions::closebuttoncaption_},
      {"toolbarposition", &InAppBrowserOptions::toolbarposition_},
      {"presentationstyle", &InAppBrowserOptions::presentationstyle_},
      {"transitionstyle", &InAppBrowserOptions::transitionstyle_},
  }};

  // Sets the option `key` names; false when it names none.
  static bool apply(InAppBrowserOptions& options, const std::string& key, const std::string& value) {
    const TypedValue typed = typeOf(value, shell::lowercased(value));
    for (const auto& [name, member] : kBoolOptions) {
      if (key == name) {
        options.*member = asBool(typed);
        return true;
      }
    }
    for (const auto& [name, member] : kTextOptions) {
      // A text option keeps the value as written, also when its form reads as a number or as yes/no:
      // the consumers compare texts.
      if (key == name) {
        options.*member = value;
        return true;
      }
    }
    return false;
  }
};

InAppBrowserOptions InAppBrowserOptions::parseOptions(std::string_view text) {
  InAppBrowserOptions options;
  for (std::string_view pair : split(text, kPairSeparator)) {
    const std::vector<std::string_view> parts = split(pair, kKeyValueSeparator);
    if (parts.size() != 2) continue;
    // Neither part is trimmed: a key written with a blank around it names no option.
    OptionTable::apply(options, shell::lowercased(std::string(parts[0])), std::string(parts[1]));
  }
  return options;
}

bool InAppBrowserOptions::toolbarAtTop() const { return toolbarposition_ == std::string(kToolbarPositionTop); }

}  // namespace inappbrowser

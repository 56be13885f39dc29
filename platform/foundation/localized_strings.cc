/*
 * Turns the text of a .strings file into a key-to-value map, and lists the localisation
 * directories to try for a locale. parseStringsTable finds a UTF-16 byte-order mark, converts that
 * text to UTF-8 with GLib and drops any UTF-8 mark. It then hands the text to Reader, which walks
 * it once with a single position, alternating between skipping blanks and comments and reading
 * tokens. At the first syntax error Reader stops and records the line, keeping the entries read so
 * far. localizationCandidates splits a POSIX locale name and builds a best-first list without
 * repeats that ends in the fallbacks below.
 */
#include "platform/foundation/localized_strings.h"

#include <algorithm>
#include <cstdint>

#include <glib.h>

#include "platform/foundation/glib_ptr.h"

namespace platform {
namespace {

// Appended last by localizationCandidates; addUnique keeps a single copy even when the locale
// itself is "en".
constexpr const char* kDevelopmentLocalization = "en";
constexpr const char* kBaseLocalization = "Base";

// g_unichar_to_utf8 writes at most six bytes and returns how many; only those are appended, since
// the buffer has no terminating NUL. readQuoted turns a lone surrogate into U+FFFD before calling
// this.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
  char buffer[6];
  const gint length = g_unichar_to_utf8(static_cast<gunichar>(codePoint), buffer);
  out.append(buffer, static_cast<std::size_t>(length));
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Each pass reads one entry, and a later entry with the same key replaces the earlier one.
  // Reaching the end right after blanks is the only successful exit. Text that stops mid-entry,
  // such as `"a" = "b"` without ';', fails with "expected ';'" because peek gives '\0' at the end.
  StringsTable read() {
    StringsTable table;
    while (true) {
      if (!skipBlanks()) return fail(table, "unterminated comment");
      if (atEnd()) return table;
      std::string key;
      if (!readToken(key)) return fail(table, "expected a key");
      if (!skipBlanks()) return fail(table, "unterminated comment");
      if (peek() == ';') {  // "key"; is short for "key" = "key";
        ++pos_;
        table.entries[key] = key;
        continue;
      }
      if (peek() != '=') return fail(table, "expected '='");
      ++pos_;
      if (!skipBlanks()) return fail(table, "unterminated comment");
      std::string value;
      if (!readToken(value)) return fail(table, "expected a value");
      if (!skipBlanks()) return fail(table, "unterminated comment");
      if (peek() != ';') return fail(table, "expected ';'");
      ++pos_;
      table.entries[key] = std::move(value);
    }
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }

  StringsTable& fail(StringsTable& table, const char* why) {
    const auto line = std::count(text_.begin(), text_.begin() + static_cast<long>(std::min(pos_, text_.size())), '\n');
    table.error = "line " + std::to_string(line + 1) + ": " + why;
    return table;
  }

  // Skips white space and comments; false when a comment never ends.
  bool skipBlanks() {
    while (!atEnd()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos_;
      } else if (text_.substr(pos_, 2) == "/*") {
        const auto end = text_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) return false;
        pos_ = end + 2;
      } else if (text_.substr(pos_, 2) == "//") {
        // A line comment on the last line, with no newline after it, runs to the end of the text.
        const auto end = text_.find('\n', pos_);
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
      } else {
        break;
      }
    }
    return true;
  }

  // A quoted text, or a bare word of letters, digits and "_.-$:/".
  bool readToken(std::string& out) {
    if (peek() == '"') return readQuoted(out);
    const auto isWord = [](char c) {
      return g_ascii_isalnum(c) || c == '_' || c == '.' || c == '-' || c == '$' || c == ':' || c == '/';
    };
    const std::size_t start = pos_;
    while (!atEnd() && isWord(text_[pos_])) ++pos_;
    out.assign(text_.substr(start, pos_ - start));
    // An empty word, as at a stray '=' or '}', is a failure, which read reports as "expected a
    // key" or "expected a value".
    return pos_ > start;
  }

  // Reads exactly `digits` hex digits and moves pos_ only on success; on too few characters or a
  // bad digit, pos_ stays put. Four digits give at most 0xFFFF.
  bool readHex(std::size_t digits, std::uint32_t& value) {
    if (pos_ + digits > text_.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const int digit = g_ascii_xdigit_value(text_[pos_ + i]);
      if (digit < 0) return false;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    pos_ += digits;
    return true;
  }

  // Starts with pos_ on the opening quote and returns true with pos_ just past the closing one.
  // Reaching the end inside the quotes, or right after a backslash, fails. Other bytes are copied
  // as they are, so UTF-8 in the text passes through.
  bool readQuoted(std::string& out) {
    ++pos_;  // the opening quote
    while (!atEnd()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (atEnd()) return false;
      const char escaped = text_[pos_++];
      switch (escaped) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'u':
        case 'U': {
          std::uint32_t unit = 0;
          if (!readHex(4, unit)) return false;
          // A high surrogate followed by an escaped low one is one character.
          if (unit >= 0xD800 && unit <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            const std::size_t save = pos_;
            pos_ += 2;
            std::uint32_t low = 0;
            if (readHex(4, low) && low >= 0xDC00 && low <= 0xDFFF) {
              unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            } else {
              // Not a valid low surrogate: the second escape is read again as its own character,
              // and the high one becomes U+FFFD below.
              pos_ = save;
            }
          }
          if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;  // a lone surrogate
          appendUtf8(out, unit);
          break;
        }
        default: out += escaped; break;  // \" \\ \' and any other character stand for themselves
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Skips empty names, and a repeat keeps its first place, so the order stays best first.
void addUnique(std::vector<std::string>& list, const std::string& name) {
  if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

}  // namespace

// UTF-16 is recognised only by its byte-order mark, in either byte order; without one the text is
// read as UTF-8. After conversion the mark may still lead the text as U+FEFF, which is dropped.
StringsTable parseStringsTable(std::string_view text) {
  const bool utf16 = text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') ||
                                          (text[0] == '\xFE' && text[1] == '\xFF'));
  if (utf16) {
    gsize written = 0;
    GCharPtr converted(g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", "UTF-16", nullptr,
                                 &written, nullptr));
    // A failed conversion gives an empty table whose error carries no line number.
    if (!converted) return StringsTable{{}, "not valid UTF-16"};
    std::string_view utf8(converted.get(), written);
    if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
    return Reader(utf8).read();
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return Reader(text).read();
}

// Example: "zh_TW.UTF-8" gives "zh-Hant", "zh_TW", "zh-TW", "zh", "en", "Base". "en_US" gives
// "en_US", "en-US", "en", "Base". An empty locale, "C" or "POSIX" gives only "en", "Base".
std::vector<std::string> localizationCandidates(const std::string& locale) {
  // "zh_CN.UTF-8@modifier" -> language "zh", region "CN".
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  std::vector<std::string> candidates;
  if (!name.empty() && name != "C" && name != "POSIX") {
    // Everything after the first '_' or '-' is kept whole as the region: "sr_Latn_RS" gives
    // language "sr", region "Latn_RS".
    const auto separator = name.find_first_of("_-");
    const std::string language = name.substr(0, separator);
    const std::string region = separator == std::string::npos ? "" : name.substr(separator + 1);
    if (language == "zh") {
      // Chinese localisations are named by script: simplified for the mainland and Singapore,
      // traditional for Taiwan, Hong Kong and Macau.
      const bool traditional = region == "TW" || region == "HK" || region == "MO";
      addUnique(candidates, traditional ? "zh-Hant" : "zh-Hans");
    }
    if (!region.empty()) {
      addUnique(candidates, language + "_" + region);
      addUnique(candidates, language + "-" + region);
    }
    addUnique(candidates, language);
  }
  addUnique(candidates, kDevelopmentLocalization);
  addUnique(candidates, kBaseLocalization);
  return candidates;
}

}  // namespace platform

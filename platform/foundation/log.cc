/*
 * Formats log messages and writes each one as a single line to standard error, copying it to every
 * live LogCapture. Each LogArg becomes text when it is built, and an integer also keeps its value
 * so that formatLog can print %ld and %u as numbers. logLine escapes control characters, then
 * holds one process-wide mutex while it writes and fans out. LogCapture registers and unregisters
 * under that same mutex, so no line reaches a capture once its destructor has removed it. Each
 * capture guards its own lines with a second mutex, so tests can read them while logging goes on.
 */
#include "platform/foundation/log.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "platform/foundation/value_text.h"

namespace platform {
namespace {

// Function-local statics are built on first use, whatever order static objects are initialised in.
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

std::vector<LogCapture*>& captures() {
  static std::vector<LogCapture*> c;
  return c;
}

}  // namespace

// A JSON value in a log line mostly comes from outside (a page, a server): the line shows a bounded
// summary of it.
LogArg::LogArg(const nlohmann::json& value) : text_(valueSummary(value)) {
  // Only JSON integers set isInteger_; for a float, string or object, %ld and %u print the summary
  // text.
  if (value.is_number_integer()) {
    isInteger_ = true;
    integer_ = value.is_number_unsigned() ? static_cast<std::int64_t>(value.get<std::uint64_t>())
                                          : value.get<std::int64_t>();
  }
}
LogArg::LogArg(const std::string& text) : text_(text) {}
LogArg::LogArg(std::string_view text) : text_(text) {}
LogArg::LogArg(const char* text) : text_(text ? text : kNullText) {}
LogArg::LogArg(long value) : text_(std::to_string(value)), isInteger_(true), integer_(value) {}
LogArg::LogArg(long long value) : text_(std::to_string(value)), isInteger_(true), integer_(value) {}
LogArg::LogArg(int value) : text_(std::to_string(value)), isInteger_(true), integer_(value) {}
LogArg::LogArg(unsigned value) : text_(std::to_string(value)), isInteger_(true), integer_(value) {}
LogArg::LogArg(unsigned long value)
    : text_(std::to_string(value)), isInteger_(true), integer_(static_cast<std::int64_t>(value)) {}
// A double has no integer form, so every directive prints its JSON text; 1.5 gives "1.5".
LogArg::LogArg(double value) : text_(nlohmann::json(value).dump()) {}
// A bool prints as 1 or 0 under every directive.
LogArg::LogArg(bool value) : text_(value ? "1" : "0"), isInteger_(true), integer_(value ? 1 : 0) {}

// Each directive takes the next argument in order, and extra arguments are ignored. An unknown
// directive such as "%x" is copied as written, as is a '%' at the very end. Example: ("%u of %ld",
// {-1, 5}) gives "4294967295 of 5", because %u cuts the integer to 32 bits.
std::string formatLog(std::string_view format, std::initializer_list<LogArg> args) {
  std::string out;
  out.reserve(format.size() + 16);
  auto next = args.begin();
  auto take = [&]() -> const LogArg* { return next == args.end() ? nullptr : &*next++; };
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    std::string_view rest = format.substr(i + 1);
    if (rest.starts_with('%')) {
      out += '%';
      i += 1;
    } else if (rest.starts_with('@') || rest.starts_with('s') || rest.starts_with('d')) {
      if (const LogArg* a = take()) out += a->text();
      i += 1;
    } else if (rest.starts_with("ld")) {
      if (const LogArg* a = take()) out += a->isInteger() ? std::to_string(a->integer()) : a->text();
      i += 2;
    } else if (rest.starts_with('u')) {
      if (const LogArg* a = take()) {
        out += a->isInteger() ? std::to_string(static_cast<std::uint32_t>(a->integer())) : a->text();
      }
      i += 1;
    } else {
      out += c;
    }
  }
  return out;
}

std::string oneLine(std::string_view text) {
  // Values in a message can come from outside (a server's reply): a line break or another control
  // character in them must not start a line of its own in the log.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 && c != '\t') {
      // Example: the byte 0x1b becomes "\x1b". Bytes 0x80 and above are kept, so UTF-8 text
      // survives.
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

void logLine(std::string_view text) {
  const std::string line = oneLine(text);
  // Escaping is done before the lock. Writing, flushing and copying under one lock keeps each line
  // whole and gives stderr and every capture the same order.
  std::lock_guard lock(sinkMutex());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  for (LogCapture* c : captures()) c->append(line);
}

LogCapture::LogCapture() {
  std::lock_guard lock(sinkMutex());
  captures().push_back(this);
}

LogCapture::~LogCapture() {
  std::lock_guard lock(sinkMutex());
  auto& c = captures();
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

void LogCapture::append(std::string_view line) {
  std::lock_guard lock(mutex_);
  lines_.emplace_back(line);
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can read it while other threads go on appending.
  return lines_;
}

bool LogCapture::contains(std::string_view line) const { return indexOf(line) >= 0; }

long LogCapture::indexOf(std::string_view line) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i] == line) return static_cast<long>(i);
  }
  return -1;
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace platform

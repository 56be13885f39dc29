#include "platform/foundation/value_text.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace platform {
namespace {

using json = nlohmann::json;

// Collects a text piece by piece up to a limit, and counts the length of the whole text.
class BoundedText {
 public:
  explicit BoundedText(std::size_t limit) : limit_(limit) {}

  void append(std::string_view piece) {
    total_ += piece.size();
    if (text_.size() < limit_) text_.append(piece.substr(0, limit_ - text_.size()));
  }

  std::string& text() { return text_; }
  std::size_t total() const { return total_; }

 private:
  std::size_t limit_;
  std::size_t total_ = 0;
  std::string text_;
};

std::string scalarJSON(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Writes the compact JSON text of `value` with an explicit stack of the open arrays and objects, in
// the same form as nlohmann's own writer, which recurses once a level.
void writeJSON(const json& value, BoundedText& out) {
  struct Open {
    const json* container;
    json::const_iterator next;
    bool first;
  };
  std::vector<Open> open;
  auto enter = [&](const json& container) {
    out.append(container.is_object() ? "{" : "[");
    open.push_back({&container, container.cbegin(), true});
  };
  if (!value.is_structured()) {
    out.append(scalarJSON(value));
    return;
  }
  enter(value);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next == top.container->cend()) {
      out.append(top.container->is_object() ? "}" : "]");
      open.pop_back();
      continue;
    }
    if (!top.first) out.append(",");
    top.first = false;
    if (top.container->is_object()) {
      out.append(scalarJSON(json(top.next.key())));
      out.append(":");
    }
    const json& child = *top.next;
    ++top.next;
    // `top` may move when a level is entered; it is not used after this.
    if (child.is_structured()) {
      enter(child);
    } else {
      out.append(scalarJSON(child));
    }
  }
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr const char* kHiddenOneCharacter = " character>";
constexpr const char* kHiddenCharacters = " characters>";

// `head` holds at least the first maxLength + 1 characters of a text of `total` characters.
std::string cutSummary(std::string head, std::size_t total, std::size_t maxLength) {
  if (total <= maxLength) return head;
  std::size_t cut = maxLength;
  while (cut > 0 && isContinuationByte(head[cut])) --cut;
  head.resize(cut);
  return head + "... (" + std::to_string(total) + " characters)";
}

}  // namespace

std::string textOf(const json& value) {
  if (value.is_null()) return kNullText;
  if (value.is_string()) return value.get<std::string>();
  return jsonText(value);
}

std::string hiddenSecretText(const nlohmann::json& secret) {
  if (secret.is_null()) return kNullText;
  const std::string text = textOf(secret);
  // Characters as the reader counts them: one for each UTF-8 code point, not for each byte.
  const auto length = static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
  return "<hidden, " + std::to_string(length) + (length == 1 ? kHiddenOneCharacter : kHiddenCharacters);
}

std::string jsonText(const json& value) {
  BoundedText out(std::numeric_limits<std::size_t>::max());
  writeJSON(value, out);
  return std::move(out.text());
}

std::string valueSummary(const json& value, std::size_t maxLength) {
  if (value.is_null()) return kNullText;
  if (value.is_string()) return textSummary(value.get_ref<const std::string&>(), maxLength);
  BoundedText out(maxLength + 1);
  writeJSON(value, out);
  return cutSummary(std::move(out.text()), out.total(), maxLength);
}

std::string textSummary(std::string_view text, std::size_t maxLength) {
  if (text.size() <= maxLength) return std::string(text);
  return cutSummary(std::string(text.substr(0, maxLength + 1)), text.size(), maxLength);
}

}  // namespace platform

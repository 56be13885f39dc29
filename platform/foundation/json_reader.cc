#include "platform/foundation/json_reader.h"

#include <utility>
#include <vector>

namespace platform {
std::string tooLargeReason(std::size_t size, std::size_t limit) {
  return "the text is " + std::to_string(size) + " bytes long, more than the limit of " + std::to_string(limit);
}

namespace {

using json = nlohmann::json;

std::string tooDeepReason(std::size_t limit) {
  return "it nests deeper than " + std::to_string(limit) + " levels";
}

// Builds the value as nlohmann's own reader would, with an explicit stack of the open arrays and
// objects, and stops at the first one that would open past the depth limit.
class BoundedBuilder : public nlohmann::json_sax<json> {
 public:
  BoundedBuilder(json& root, std::size_t maxDepth) : root_(root), maxDepth_(maxDepth) {}

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t&) override { return add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  bool binary(binary_t& value) override { return add(json::binary(std::move(value))); }

  bool start_object(std::size_t) override { return open(json::value_t::object); }
  bool key(string_t& name) override {
    member_ = &(*open_.back())[name];
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::value_t::array); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    // The reader's own message quotes the last token read, which can be most of the input.
    failure_ = JSONReadFailure::NotJSON;
    error_ = "not valid JSON (at byte " + std::to_string(position) + ")";
    return false;
  }

  JSONReadFailure failure() const { return failure_; }
  const std::string& error() const { return error_; }

 private:
  // Places a value where the reader is: the top level, the end of the open array, or the member whose
  // key was just read.
  template <typename Value>
  json* place(Value&& value) {
    if (open_.empty()) {
      root_ = json(std::forward<Value>(value));
      return &root_;
    }
    json& container = *open_.back();
    if (container.is_array()) {
      container.emplace_back(std::forward<Value>(value));
      return &container.back();
    }
    *member_ = json(std::forward<Value>(value));
    return member_;
  }

  template <typename Value>
  bool add(Value&& value) {
    place(std::forward<Value>(value));
    return true;
  }

  bool open(json::value_t type) {
    if (open_.size() >= maxDepth_) {
      failure_ = JSONReadFailure::TooDeep;
      error_ = tooDeepReason(maxDepth_);
      return false;
    }
    open_.push_back(place(type));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  json& root_;
  std::size_t maxDepth_;
  // Each open container lies inside the one before it; only the last one grows, so the pointers to
  // the others stay valid.
  std::vector<json*> open_;
  json* member_ = nullptr;
  JSONReadFailure failure_ = JSONReadFailure::None;
  std::string error_;
};

}  // namespace

JSONReadResult readJSON(std::string_view text, const JSONLimits& limits) {
  JSONReadResult result;
  if (text.size() > limits.maxBytes) {
    result.failure = JSONReadFailure::TooLarge;
    result.error = tooLargeReason(text.size(), limits.maxBytes);
    return result;
  }
  json value;
  BoundedBuilder builder(value, limits.maxDepth);
  const bool read = json::sax_parse(text.data(), text.data() + text.size(), &builder);
  if (!read || builder.failure() != JSONReadFailure::None) {
    result.failure = builder.failure() == JSONReadFailure::None ? JSONReadFailure::NotJSON : builder.failure();
    result.error = builder.error().empty() ? "not valid JSON" : builder.error();
    return result;
  }
  result.value = std::move(value);
  return result;
}

std::optional<std::string> checkJSONDepth(const json& value, std::size_t maxDepth) {
  if (!value.is_structured()) return std::nullopt;
  // Containers still to look into, each with its level (the outermost container is level 1).
  std::vector<std::pair<const json*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [container, level] = pending.back();
    pending.pop_back();
    if (level > maxDepth) return tooDeepReason(maxDepth);
    for (const json& child : *container) {
      if (child.is_structured()) pending.emplace_back(&child, level + 1);
    }
  }
  return std::nullopt;
}

}  // namespace platform

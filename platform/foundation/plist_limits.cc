#include "platform/foundation/plist_limits.h"

#include <cstdint>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;
// The <plist> element around the value and a <key> or <string> element inside the deepest container.
constexpr std::size_t kXMLWrapperLevels = 2;

std::string tooDeep(std::size_t maxDepth) {
  return "it nests deeper than " + std::to_string(maxDepth) + " levels";
}

// The depth of XML elements, counted so that it is never less than what libplist's reader sees:
// every part this skips (comments, character data, declarations, the inside of a tag) ends at the
// first place where libplist's reader could end it, or before.
std::optional<std::string> checkXML(std::string_view text, std::size_t maxDepth) {
  const std::size_t maxElements = maxDepth + kXMLWrapperLevels;
  std::size_t depth = 0;
  std::size_t pos = 0;
  auto skipPast = [&](std::string_view end) {
    const std::size_t found = text.find(end, pos);
    pos = found == std::string_view::npos ? text.size() : found + end.size();
  };
  while ((pos = text.find('<', pos)) != std::string_view::npos) {
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with("<!--")) {
      pos += 4;
      skipPast("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      pos += 9;
      skipPast("]]>");
    } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
      pos += 2;
      skipPast(">");
    } else if (rest.starts_with("</")) {
      if (depth > 0) --depth;
      pos += 2;
      skipPast(">");
    } else {
      const std::size_t close = text.find('>', pos + 1);
      if (close == std::string_view::npos) break;
      if (text[close - 1] != '/' && ++depth > maxElements) return tooDeep(maxDepth);
      pos = close + 1;
    }
  }
  return std::nullopt;
}

// A binary list: its trailer, offset table and objects, read with every offset checked.
class BinaryList {
 public:
  explicit BinaryList(std::string_view data) : data_(data) {}

  std::optional<std::string> check(std::size_t maxDepth, std::size_t maxValues) {
    if (!readTrailer()) return std::string("a binary list whose trailer or offset table is damaged");
    enum : std::uint8_t { Unseen, Open, Done };
    std::vector<std::uint8_t> state(objectCount_, Unseen);
    std::vector<std::size_t> depthOf(objectCount_, 0);
    std::vector<std::size_t> valuesOf(objectCount_, 1);
    // The containers being walked, from the root down; each with the references it has left to visit.
    struct Walk {
      std::uint64_t object;
      std::size_t nextRef;
      std::uint64_t refsLeft;
      std::uint64_t keysLeft;  // a dictionary's references start with its keys
      std::size_t deepest;
      std::size_t values;
    };
    std::vector<Walk> walks;
    auto enter = [&](std::uint64_t object) -> std::optional<std::string> {
      std::size_t refs = 0;
      std::uint64_t count = 0;
      bool dictionary = false;
      if (!containerRefs(object, refs, count, dictionary)) return std::string("a binary list with a damaged object");
      if (walks.size() + 1 > maxDepth) return tooDeep(maxDepth);
      state[object] = Open;
      walks.push_back({object, refs, count, dictionary ? count / 2 : 0, 0, 1});
      return std::nullopt;
    };
    if (!isContainer(root_)) return std::nullopt;
    if (auto problem = enter(root_)) return problem;
    while (!walks.empty()) {
      Walk& walk = walks.back();
      if (walk.refsLeft == 0) {
        const Walk done = walk;
        walks.pop_back();
        state[done.object] = Done;
        depthOf[done.object] = done.deepest + 1;
        valuesOf[done.object] = done.values;
        if (!walks.empty()) {
          walks.back().deepest = std::max(walks.back().deepest, depthOf[done.object]);
          walks.back().values += done.values;
          if (walks.back().values > maxValues) return tooMany(maxValues);
        }
        continue;
      }
      std::uint64_t child = 0;
      if (!readNumber(walk.nextRef, refSize_, child) || child >= objectCount_) {
        return std::string("a binary list with a reference out of range");
      }
      walk.nextRef += refSize_;
      --walk.refsLeft;
      // libplist takes any object as a key, but ends the process when a key that is not a text, or holds
      // a NUL character, is read.
      if (walk.keysLeft > 0) {
        --walk.keysLeft;
        if (!isKeyText(child)) return std::string("a binary list with a dictionary key that is not a text");
      }
      if (!isContainer(child)) {
        if (++walk.values > maxValues) return tooMany(maxValues);
        continue;
      }
      if (state[child] == Open) return std::string("a binary list that contains itself");
      if (state[child] == Done) {
        walk.deepest = std::max(walk.deepest, depthOf[child]);
        walk.values += valuesOf[child];
        if (walk.values > maxValues) return tooMany(maxValues);
        continue;
      }
      // `walk` may move when a container is entered; it is not used after this.
      if (auto problem = enter(child)) return problem;
    }
    return std::nullopt;
  }

 private:
  static std::string tooMany(std::size_t maxValues) {
    return "it holds more than " + std::to_string(maxValues) + " values";
  }

  bool readNumber(std::size_t at, std::size_t size, std::uint64_t& value) const {
    if (size == 0 || size > 8 || at > end_ || end_ - at < size) return false;
    value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(data_[at + i]);
    return true;
  }

  bool readTrailer() {
    if (data_.size() < kBinaryMagic.size() + kTrailerSize) return false;
    end_ = data_.size() - kTrailerSize;
    const std::size_t trailer = end_;
    offsetSize_ = static_cast<unsigned char>(data_[trailer + 6]);
    refSize_ = static_cast<unsigned char>(data_[trailer + 7]);
    // The trailer lies past end_, which bounds the objects and the table, so it is read directly.
    auto trailerNumber = [&](std::size_t at) {
      std::uint64_t value = 0;
      for (std::size_t i = 0; i < 8; ++i) value = value << 8 | static_cast<unsigned char>(data_[trailer + at + i]);
      return value;
    };
    objectCount_ = trailerNumber(8);
    root_ = trailerNumber(16);
    const std::uint64_t tableOffset = trailerNumber(24);
    if (offsetSize_ == 0 || offsetSize_ > 8 || refSize_ == 0 || refSize_ > 8) return false;
    if (objectCount_ == 0 || root_ >= objectCount_ || tableOffset < kBinaryMagic.size() || tableOffset > end_) {
      return false;
    }
    if (objectCount_ > (end_ - tableOffset) / offsetSize_) return false;
    tableOffset_ = static_cast<std::size_t>(tableOffset);
    return true;
  }

  bool objectOffset(std::uint64_t object, std::size_t& offset) const {
    std::uint64_t value = 0;
    if (!readNumber(tableOffset_ + static_cast<std::size_t>(object) * offsetSize_, offsetSize_, value)) return false;
    if (value < kBinaryMagic.size() || value >= end_) return false;
    offset = static_cast<std::size_t>(value);
    return true;
  }

  // A text that libplist can take as a dictionary key: ASCII or UTF-16, without a NUL character (a
  // key with one makes libplist abort when it is read).
  bool isKeyText(std::uint64_t object) const {
    std::size_t offset = 0;
    std::size_t start = 0;
    std::uint64_t length = 0;
    if (!objectOffset(object, offset) || !objectLength(offset, start, length)) return false;
    const unsigned kind = static_cast<unsigned char>(data_[offset]) >> 4;
    const std::size_t unit = kind == 0x5 ? 1 : kind == 0x6 ? 2 : 0;
    if (unit == 0 || length > (end_ - start) / unit) return false;
    for (std::size_t at = start; at < start + length * unit; at += unit) {
      if (data_[at] == '\0' && (unit == 1 || data_[at + 1] == '\0')) return false;
    }
    return true;
  }

  bool isContainer(std::uint64_t object) const {
    std::size_t offset = 0;
    // An object whose offset is bad is taken as a container, so that containerRefs refuses it.
    if (!objectOffset(object, offset)) return true;
    const unsigned kind = static_cast<unsigned char>(data_[offset]) >> 4;
    return kind == 0xA || kind == 0xC || kind == 0xD;
  }

  // The length an object's marker gives (its low four bits, or when they are all set an integer object
  // that follows), and where the object's contents start.
  bool objectLength(std::size_t offset, std::size_t& start, std::uint64_t& length) const {
    length = static_cast<unsigned char>(data_[offset]) & 0x0F;
    start = offset + 1;
    if (length != 0x0F) return true;
    // An integer object: a marker 0x1n, then 2^n bytes.
    if (start >= end_) return false;
    const unsigned char intMarker = static_cast<unsigned char>(data_[start]);
    if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return false;
    const std::size_t size = std::size_t{1} << (intMarker & 0x0F);
    if (!readNumber(start + 1, size, length)) return false;
    start += 1 + size;
    return true;
  }

  // Where the references of a container start, and how many there are (a dictionary's keys and values).
  bool containerRefs(std::uint64_t object, std::size_t& refs, std::uint64_t& count, bool& dictionary) const {
    std::size_t offset = 0;
    if (!objectOffset(object, offset) || !objectLength(offset, refs, count)) return false;
    dictionary = (static_cast<unsigned char>(data_[offset]) >> 4) == 0xD;
    if (dictionary) {
      if (count > UINT64_MAX / 2) return false;
      count *= 2;
    }
    return refs <= end_ && count <= (end_ - refs) / refSize_;
  }

  std::string_view data_;
  std::size_t end_ = 0;
  std::size_t offsetSize_ = 0;
  std::size_t refSize_ = 0;
  std::uint64_t objectCount_ = 0;
  std::uint64_t root_ = 0;
  std::size_t tableOffset_ = 0;
};

}  // namespace

std::optional<std::string> checkPropertyListLimits(std::string_view data, std::size_t maxDepth, std::size_t maxValues) {
  if (data.starts_with(kBinaryMagic)) return BinaryList(data).check(maxDepth, maxValues);
  return checkXML(data, maxDepth);
}

}  // namespace platform

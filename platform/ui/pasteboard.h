#pragma once

// The general pasteboard: text that the user can paste elsewhere. It is kept by the face: on the desktop
// clipboard in the GTK face, in memory in the headless one. Main thread only.

#include <memory>
#include <optional>
#include <string>

namespace platform {

class PasteboardBackend {
 public:
  virtual ~PasteboardBackend() = default;
  virtual std::optional<std::string> string() const = 0;
  virtual void setString(const std::string& text) = 0;
};

class MemoryPasteboardBackend final : public PasteboardBackend {
 public:
  std::optional<std::string> string() const override { return text_; }
  void setString(const std::string& text) override { text_ = text; }

 private:
  std::optional<std::string> text_;
};

class Pasteboard {
 public:
  static Pasteboard& general();

  // The text on the pasteboard; nothing when it holds none.
  std::optional<std::string> string() const;
  void setString(const std::string& text);

 private:
  Pasteboard() = default;
};

}  // namespace platform

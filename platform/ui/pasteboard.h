#pragma once

// The general pasteboard: text that the user can paste elsewhere. The GTK face installs a backend on
// the desktop clipboard; until then (and headless) the text stays in memory. Main thread only.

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
  std::optional<std::string> string() const { return backend_->string(); }
  void setString(const std::string& text) { backend_->setString(text); }

  // nullptr puts back an empty memory pasteboard.
  void setBackend(std::shared_ptr<PasteboardBackend> backend);

 private:
  Pasteboard();
  std::shared_ptr<PasteboardBackend> backend_;
};

}  // namespace platform

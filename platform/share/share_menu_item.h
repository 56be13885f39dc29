#pragma once

// A share-menu entry of the caller's own: an icon, a label and what a tap does. The menu draws it
// among the platforms and runs its action when it is tapped.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace share {

class ShareMenuItem {
 public:
  using Action = std::function<void()>;

  // `icon`: the picture's file (nullopt: none).
  static std::shared_ptr<ShareMenuItem> create(std::optional<std::filesystem::path> icon, std::string label,
                                               Action action);

  const std::optional<std::filesystem::path>& icon() const { return icon_; }
  const std::string& label() const { return label_; }
  // Runs the action; an exception it throws is logged and goes no further.
  void perform() const;

 private:
  ShareMenuItem(std::optional<std::filesystem::path> icon, std::string label, Action action)
      : icon_(std::move(icon)), label_(std::move(label)), action_(std::move(action)) {}

  std::optional<std::filesystem::path> icon_;
  std::string label_;
  Action action_;
};

}  // namespace share

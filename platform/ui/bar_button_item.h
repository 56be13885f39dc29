#pragma once

// An item of a toolbar: a system item (Done, a flexible or fixed space, ...) or a titled button, with
// the action a tap runs. Items are data: the toolbar that shows one is told when it changes, and the
// face draws it from there. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/ui/geometry.h"

namespace platform {

class Toolbar;

enum class BarButtonSystemItem : int {
  Done = 0,
  Cancel = 1,
  Edit = 2,
  Save = 3,
  Add = 4,
  FlexibleSpace = 5,
  FixedSpace = 6,
};

enum class BarButtonItemStyle : int { Plain = 0, Bordered = 1, Done = 2 };

struct EdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
 public:
  // What a tap runs. A closure in place of a target and a selector; it should hold its target weakly
  // when the target owns the item.
  using Action = std::function<void()>;

  static std::shared_ptr<BarButtonItem> createSystem(BarButtonSystemItem item, Action action = {});
  static std::shared_ptr<BarButtonItem> createTitled(std::string title, BarButtonItemStyle style,
                                                     Action action = {});
  BarButtonItem(const BarButtonItem&) = delete;
  BarButtonItem& operator=(const BarButtonItem&) = delete;

  // Set for system items only.
  std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
  bool isSpace() const {
    return systemItem_ == BarButtonSystemItem::FlexibleSpace || systemItem_ == BarButtonSystemItem::FixedSpace;
  }
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { update(title_, std::move(title)); }
  BarButtonItemStyle style() const { return style_; }
  void setStyle(BarButtonItemStyle style) { update(style_, style); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { update(enabled_, enabled); }
  // Width of a fixed space; 0 for other items (their content decides).
  double width() const { return width_; }
  void setWidth(double width);
  // None: the bar's own tint.
  const std::optional<Color>& tintColor() const { return tintColor_; }
  void setTintColor(std::optional<Color> color) { update(tintColor_, color); }
  const EdgeInsets& imageInsets() const { return imageInsets_; }
  void setImageInsets(EdgeInsets insets) { update(imageInsets_, insets); }

  const Action& action() const { return action_; }
  void setAction(Action action) { action_ = std::move(action); }
  // What a tap does: runs the action of an enabled item.
  void tap();

  // The toolbar that shows the item now (set by the toolbar).
  void setOwner(const std::shared_ptr<Toolbar>& toolbar) { owner_ = toolbar; }
  std::shared_ptr<Toolbar> owner() const { return owner_.lock(); }

 private:
  BarButtonItem() = default;
  void changed();
  template <typename T, typename V>
  void update(T& field, V&& value) {
    field = std::forward<V>(value);
    changed();
  }

  std::optional<BarButtonSystemItem> systemItem_;
  std::string title_;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  bool enabled_ = true;
  double width_ = 0;
  std::optional<Color> tintColor_;
  EdgeInsets imageInsets_;
  Action action_;
  std::weak_ptr<Toolbar> owner_;
};

}  // namespace platform

#pragma once

// A bar of items (buttons and spaces) laid out from left to right. Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/view.h"

namespace platform {

enum class BarStyle : int { Default = 0, Black = 1 };

class Toolbar : public View {
 public:
  // The toolkit's height of a toolbar, in points.
  static constexpr double kHeight = 44;

  static std::shared_ptr<Toolbar> create(Rect frame = {});
  ~Toolbar() override;

  const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
  // Replaces the items; an item shown by another toolbar moves to this one.
  void setItems(std::vector<std::shared_ptr<BarButtonItem>> items);

  // None: the style's own colour.
  const std::optional<Color>& barTintColor() const { return barTintColor_; }
  void setBarTintColor(std::optional<Color> color) { update(barTintColor_, color); }
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle style) { update(barStyle_, style); }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent) { update(translucent_, translucent); }

  // Called by an item of this toolbar when it changes.
  void itemDidChange(BarButtonItem& item);

  std::string kind() const override { return "Toolbar"; }

 protected:
  explicit Toolbar(Rect frame);

 private:
  std::vector<std::shared_ptr<BarButtonItem>> items_;
  std::optional<Color> barTintColor_;
  BarStyle barStyle_ = BarStyle::Default;
  bool translucent_ = true;
};

}  // namespace platform

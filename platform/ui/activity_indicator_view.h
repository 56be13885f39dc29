#pragma once

// A spinner that shows that something is under way. Main thread only.

#include <memory>

#include "platform/ui/view.h"

namespace platform {

enum class ActivityIndicatorStyle : int { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
 public:
  static std::shared_ptr<ActivityIndicatorView> create(ActivityIndicatorStyle style);

  ActivityIndicatorStyle style() const { return style_; }
  bool isAnimating() const { return animating_; }
  // Starting shows a spinner that hides when stopped; stopping hides it again.
  void startAnimating();
  void stopAnimating();
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);

  std::string kind() const override { return "ActivityIndicatorView"; }

 protected:
  explicit ActivityIndicatorView(ActivityIndicatorStyle style);

 private:
  ActivityIndicatorStyle style_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
};

}  // namespace platform

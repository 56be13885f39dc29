#pragma once

// A one-or-more-line text view. Main thread only.

#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace platform {

enum class TextAlignment : int { Left = 0, Center = 1, Right = 2 };
// How text that does not fit is cut.
enum class LineBreakMode : int { WordWrap = 0, CharWrap = 1, Clip = 2, TruncateHead = 3, TruncateTail = 4,
                                 TruncateMiddle = 5 };
// Where a shrunk text sits on the line.
enum class BaselineAdjustment : int { AlignBaselines = 0, AlignCenters = 1, None = 2 };

class Label : public View {
 public:
  // The toolkit's default size of label text, in points.
  static constexpr double kLabelFontSize = 17;

  static std::shared_ptr<Label> create(Rect frame = {});

  const std::string& text() const { return text_; }
  void setText(std::string text) { update(text_, std::move(text)); }
  const Color& textColor() const { return textColor_; }
  void setTextColor(Color color) { update(textColor_, color); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment) { update(alignment_, alignment); }
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode mode) { update(lineBreakMode_, mode); }
  // 0: as many lines as the text needs.
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines);
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
  void setAdjustsFontSizeToFitWidth(bool on) { update(adjustsFontSizeToFitWidth_, on); }
  // The smallest scale the text may be shrunk to when it adjusts to the width.
  double minimumScaleFactor() const { return minimumScaleFactor_; }
  void setMinimumScaleFactor(double factor);
  BaselineAdjustment baselineAdjustment() const { return baselineAdjustment_; }
  void setBaselineAdjustment(BaselineAdjustment adjustment) { update(baselineAdjustment_, adjustment); }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset) { update(shadowOffset_, offset); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { update(enabled_, enabled); }

  std::string kind() const override { return "Label"; }

 protected:
  explicit Label(Rect frame);

 private:
  std::string text_;
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
  int numberOfLines_ = 1;
  bool adjustsFontSizeToFitWidth_ = false;
  double minimumScaleFactor_ = 0;
  BaselineAdjustment baselineAdjustment_ = BaselineAdjustment::AlignBaselines;
  Size shadowOffset_{0, -1};
  bool enabled_ = true;
};

}  // namespace platform

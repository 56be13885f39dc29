#pragma once

// A toast: a short text in a rounded dark box over the application, gone after a few seconds. A view
// of the model like any other; a face draws it with the renderer of its model type. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace toast {

class Toast : public platform::View {
 public:
  static constexpr double kFontSize = 15;
  // Between the text and the box's edge, on every side.
  static constexpr double kPadding = 10;
  // The box a face draws behind the text, with rounded corners; the text is white on it. The view's
  // own background stays clear, so that nothing square shows behind the corners.
  static constexpr platform::Color kBoxColor{0, 0, 0, 0.8};
  static constexpr platform::Color kTextColor{1, 1, 1, 1};
  static constexpr double kCornerRadius = 8;

  static std::shared_ptr<Toast> create(std::string text);

  const std::string& text() const { return text_; }

  // The size of the box for `text`, no wider than `maxWidth`: the text's size by the installed
  // measure, plus the padding.
  static platform::Size sizeFor(const std::string& text, double maxWidth);

  // Measures a text in the toast's font, wrapping it at `maxWidth`. A face installs one that asks its
  // toolkit; the default estimates from the characters (a CJK character a full em, others about half).
  using TextMeasure = std::function<platform::Size(const std::string& text, double fontSize, double maxWidth)>;
  // An empty measure puts back the default.
  static void setTextMeasure(TextMeasure measure);
  static platform::Size estimateTextSize(const std::string& text, double fontSize, double maxWidth);

  std::string kind() const override { return "Toast"; }

 protected:
  explicit Toast(std::string text);

 private:
  std::string text_;
};

}  // namespace toast

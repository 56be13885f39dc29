#include "platform/toast/toast.h"

#include <algorithm>
#include <cmath>

#include <glib.h>

namespace toast {
namespace {

// The height of a line as a multiple of the font size.
constexpr double kLineHeight = 1.2;
// The width of a narrow (non-CJK) character as a multiple of the font size.
constexpr double kNarrowWidth = 0.55;

Toast::TextMeasure& installedMeasure() {
  static Toast::TextMeasure measure;
  return measure;
}

bool isWide(gunichar c) { return g_unichar_iswide(c) || g_unichar_iswide_cjk(c); }

}  // namespace

Toast::Toast(std::string text) : View(platform::Rect{}), text_(std::move(text)) {
  setUserInteractionEnabled(false);
}

std::shared_ptr<Toast> Toast::create(std::string text) { return std::shared_ptr<Toast>(new Toast(std::move(text))); }

void Toast::setTextMeasure(TextMeasure measure) { installedMeasure() = std::move(measure); }

platform::Size Toast::estimateTextSize(const std::string& text, double fontSize, double maxWidth) {
  // Text that is not UTF-8 is measured by its valid beginning only.
  const char* end = nullptr;
  g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), &end);
  double lineWidth = 0;
  double widest = 0;
  int lines = 1;
  for (const char* p = text.c_str(); p < end; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (c == '\n') {
      widest = std::max(widest, lineWidth);
      lineWidth = 0;
      ++lines;
      continue;
    }
    const double width = fontSize * (isWide(c) ? 1.0 : kNarrowWidth);
    if (lineWidth > 0 && lineWidth + width > maxWidth) {
      widest = std::max(widest, lineWidth);
      lineWidth = 0;
      ++lines;
    }
    lineWidth += width;
  }
  widest = std::max(widest, lineWidth);
  return {std::min(std::ceil(widest), std::max(maxWidth, 0.0)), std::ceil(lines * fontSize * kLineHeight)};
}

platform::Size Toast::sizeFor(const std::string& text, double maxWidth) {
  const double textWidth = std::max(maxWidth - 2 * kPadding, 0.0);
  const TextMeasure& measure = installedMeasure();
  const platform::Size textSize =
      measure ? measure(text, kFontSize, textWidth) : estimateTextSize(text, kFontSize, textWidth);
  return {std::min(textSize.width, textWidth) + 2 * kPadding, textSize.height + 2 * kPadding};
}

}  // namespace toast

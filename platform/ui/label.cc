/*
 * Label's setters clamp before storing: a negative line count becomes 0, meaning unlimited, and a
 * scale factor of 1.5 becomes 1.
 */
#include "platform/ui/label.h"

#include <algorithm>

namespace platform {

std::shared_ptr<Label> Label::create(Rect frame) { return std::shared_ptr<Label>(new Label(frame)); }

Label::Label(Rect frame) : View(frame) {}

void Label::setNumberOfLines(int lines) { update(numberOfLines_, std::max(0, lines)); }

void Label::setMinimumScaleFactor(double factor) { update(minimumScaleFactor_, std::clamp(factor, 0.0, 1.0)); }

}  // namespace platform

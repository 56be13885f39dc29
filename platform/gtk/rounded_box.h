#pragma once

// A filled box with rounded corners, as the toast and the share sheet draw their backgrounds.

#include <algorithm>
#include <numbers>

#include <cairo.h>

#include "platform/ui/geometry.h"

namespace platform::gtk {

// Corners that `rounded` leaves square, for a box that meets an edge of the screen.
enum class SquareCorners { None, Bottom };

inline void fillRoundedBox(cairo_t* cr, double width, double height, double radius, Color colour,
                           SquareCorners square = SquareCorners::None) {
  const double r = std::clamp(radius, 0.0, std::min(width, height) / 2);
  const double bottom = square == SquareCorners::Bottom ? 0.0 : r;
  constexpr double kQuarter = std::numbers::pi / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, width - r, r, r, -kQuarter, 0);
  cairo_arc(cr, width - bottom, height - bottom, bottom, 0, kQuarter);
  cairo_arc(cr, bottom, height - bottom, bottom, kQuarter, 2 * kQuarter);
  cairo_arc(cr, r, r, r, 2 * kQuarter, 3 * kQuarter);
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
  cairo_fill(cr);
}

}  // namespace platform::gtk

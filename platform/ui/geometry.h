/*
 * Plain value types for the UI: points, sizes, rectangles and colors compare member by member
 * through the defaulted ==, and two enums supply autoresizing and orientation bits.
 */
#pragma once

#include <string>

namespace platform {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
  Point origin() const { return {x, y}; }
  Size size() const { return {width, height}; }
  // The right edge, for example x 10 and width 20 give 30; maxY does the same with y and height.
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
};

// "{{x, y}, {w, h}}", numbers as the shortest decimal ("{{0, 20}, {375, 647}}").
std::string textOf(const Rect& rect);

struct Color {
  double red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const Color&) const = default;
  static Color black() { return {0, 0, 0, 1}; }
  static Color white() { return {1, 1, 1, 1}; }
  static Color clear() { return {0, 0, 0, 0}; }
};

// Bits of a view's autoresizing mask.
enum AutoresizingMask : unsigned {
  kAutoresizingNone = 0,
  kFlexibleLeftMargin = 1 << 0,
  kFlexibleWidth = 1 << 1,
  kFlexibleRightMargin = 1 << 2,
  kFlexibleTopMargin = 1 << 3,
  kFlexibleHeight = 1 << 4,
  kFlexibleBottomMargin = 1 << 5,
};

// Interface orientations and their mask bits.
enum InterfaceOrientation : int {
  kOrientationPortrait = 1,
  kOrientationPortraitUpsideDown = 2,
  kOrientationLandscapeLeft = 4,
  kOrientationLandscapeRight = 3,
};
// An orientation's mask bit is 1 shifted left by its value, so portrait (1) gives 2 and landscape
// left (4) gives 16.
inline constexpr unsigned orientationMaskOf(InterfaceOrientation o) { return 1u << static_cast<int>(o); }

}  // namespace platform

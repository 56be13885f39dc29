#pragma once

// What the GTK tests read from the screen: a PNG screenshot of the screen window, its pixels, and where
// pixels of a kind lie.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/main_queue.h"
#include "platform/gtk/gtk_face.h"

namespace e2e {

struct Pixel {
  int red, green, blue;
};

class Image {
 public:
  explicit Image(const std::string& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Image() { cairo_surface_destroy(surface_); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  Pixel at(int x, int y) const {
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    const std::uint32_t argb = reinterpret_cast<const std::uint32_t*>(row)[x];
    return {static_cast<int>((argb >> 16) & 0xff), static_cast<int>((argb >> 8) & 0xff), static_cast<int>(argb & 0xff)};
  }

  // The smallest box {left, top, right, bottom} (right and bottom exclusive) around the pixels that
  // `match` within the box given; nothing when none does.
  struct Box {
    int left, top, right, bottom;
  };
  std::optional<Box> boundsOf(Box within, const std::function<bool(Pixel)>& match) const {
    std::optional<Box> found;
    for (int y = std::max(0, within.top); y < std::min(height(), within.bottom); ++y) {
      for (int x = std::max(0, within.left); x < std::min(width(), within.right); ++x) {
        if (!match(at(x, y))) continue;
        if (!found) found = Box{x, y, x + 1, y + 1};
        found->left = std::min(found->left, x);
        found->top = std::min(found->top, y);
        found->right = std::max(found->right, x + 1);
        found->bottom = std::max(found->bottom, y + 1);
      }
    }
    return found;
  }

 private:
  cairo_surface_t* surface_;
};

inline ::testing::AssertionResult isColour(Pixel p, int r, int g, int b) {
  const auto near = [](int a, int e) { return a >= e - 24 && a <= e + 24; };
  if (near(p.red, r) && near(p.green, g) && near(p.blue, b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel is (" << p.red << ", " << p.green << ", " << p.blue << ")";
}

// Writes the screen window to `directory`/`name` once it has been painted with the model's latest state,
// and returns the file's path.
inline std::string screenshot(const std::filesystem::path& directory, const std::string& name) {
  using namespace std::chrono_literals;
  const std::string path = (directory / name).string();
  bool done = false, written = false;
  platform::gtk::writeScreenshot(path, [&](bool ok) {
    written = ok;
    done = true;
  });
  EXPECT_TRUE(platform::runMainUntil([&] { return done; }, 20s));
  EXPECT_TRUE(written);
  return path;
}

}  // namespace e2e

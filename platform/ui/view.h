#pragma once

// The view model: a tree of views, each with a frame in its superview's coordinates. Main thread only.
// The installed face (face.h) is told of every change and draws the tree.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/view_renderer.h"

namespace platform {

class View;

enum class ContentMode : int { ScaleToFill = 0, ScaleAspectFit = 1, ScaleAspectFill = 2, Redraw = 3, Center = 4 };

class View : public std::enable_shared_from_this<View> {
 public:
  static std::shared_ptr<View> create(Rect frame = {});
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  Rect frame() const { return frame_; }
  void setFrame(Rect frame);  // resizes subviews by their autoresizing masks when autoresizesSubviews
  // The view's own coordinates: the frame's size, and the point shown at the view's top left (0, 0
  // unless set), which is where the subviews' frames count from. A new frame leaves the origin alone.
  Rect bounds() const { return {boundsOrigin_.x, boundsOrigin_.y, frame_.width, frame_.height}; }
  // A new size resizes the frame about its centre, which stays where it is.
  void setBounds(Rect bounds);

  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  const Color& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(Color color);
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

  // Drawing and touch properties. A face honours what its toolkit can (clipping and tint); the others
  // are kept for the code that sets and reads them.
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool on) { update(clipsToBounds_, on); }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool on) { opaque_ = on; }
  bool clearsContextBeforeDrawing() const { return clearsContextBeforeDrawing_; }
  void setClearsContextBeforeDrawing(bool on) { clearsContextBeforeDrawing_ = on; }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode) { contentMode_ = mode; }
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool on) { update(userInteractionEnabled_, on); }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool on) { multipleTouchEnabled_ = on; }
  // None: the superview's tint.
  const std::optional<Color>& tintColor() const { return tintColor_; }
  void setTintColor(std::optional<Color> color) { update(tintColor_, color); }

  // Subviews back to front.
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  std::shared_ptr<View> superview() const { return superview_.lock(); }
  void addSubview(const std::shared_ptr<View>& view);  // moves it from its old superview, to the front
  void insertSubviewAtIndex(const std::shared_ptr<View>& view, std::size_t index);
  void removeFromSuperview();
  void sendSubviewToBack(const std::shared_ptr<View>& view);
  void bringSubviewToFront(const std::shared_ptr<View>& view);

  // The renderer the face gave this view; nullptr while it is not drawn. It goes with the view.
  ViewRenderer* renderer() const { return renderer_.get(); }
  void setRenderer(std::unique_ptr<ViewRenderer> renderer) { renderer_ = std::move(renderer); }

  // For debugging and tests: the class name of the model object ("View", "WebView", ...).
  virtual std::string kind() const { return "View"; }

 protected:
  explicit View(Rect frame);
  void notifyChanged();
  void notifySubviewsChanged();
  // Sets a drawn property and tells the face.
  template <typename T, typename V>
  void update(T& field, V&& value) {
    field = std::forward<V>(value);
    notifyChanged();
  }

 private:
  void resizeSubviews(Size oldSize);

  Rect frame_;
  Point boundsOrigin_;
  bool hidden_ = false;
  double alpha_ = 1.0;
  Color backgroundColor_ = Color::clear();
  unsigned autoresizingMask_ = kAutoresizingNone;
  bool autoresizesSubviews_ = true;
  bool clipsToBounds_ = false;
  bool opaque_ = true;
  bool clearsContextBeforeDrawing_ = true;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  std::optional<Color> tintColor_;
  std::vector<std::shared_ptr<View>> subviews_;
  std::weak_ptr<View> superview_;
  std::unique_ptr<ViewRenderer> renderer_;
};

}  // namespace platform

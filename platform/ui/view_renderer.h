#pragma once

// What a face attaches to a view to draw it. The face makes it for the view's model type when the view
// joins a tree on screen; the view owns it, so it goes with the view. A renderer never reaches its view
// from its destructor: by then the view's own part of a derived model type is gone.

namespace platform {

class ViewRenderer {
 public:
  virtual ~ViewRenderer() = default;
  // The view's frame, visibility, colours or content changed.
  virtual void viewDidChange() = 0;
  // The view's subviews were added, removed or reordered.
  virtual void viewSubviewsDidChange() = 0;
};

}  // namespace platform

#pragma once

// A presented view's place on the screen: it comes in from the bottom over what lies below and goes
// out the same way. GTK's own transition moves it (a GtkStack whose other page is empty), so it takes
// the toolkit's frame timing and honours gtk-enable-animations: with animations off it is there, or
// gone, at once. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include <gtk/gtk.h>

#include "platform/gtk/signal_connection.h"
#include "platform/ui/view.h"

namespace platform::gtk {

class PresentationLayer {
 public:
  // How long a presented view takes to come in or go out.
  static constexpr unsigned kTransitionMilliseconds = 250;

  explicit PresentationLayer(const std::shared_ptr<View>& view);
  ~PresentationLayer();
  PresentationLayer(const PresentationLayer&) = delete;
  PresentationLayer& operator=(const PresentationLayer&) = delete;

  // What the screen stacks: the layer, the size of the screen.
  GtkWidget* widget() const { return stack_; }
  std::shared_ptr<View> view() const { return view_.lock(); }
  bool isLeaving() const { return leaving_ != nullptr; }
  bool isMoving() const;

  // Once the layer lies in the shown screen: the view comes in. `done` runs when it is in place.
  void bringIn(bool animated, std::function<void()> done);
  // The view goes out; the layer keeps it until `done` runs, when it is gone.
  void takeOut(bool animated, std::function<void()> done);

 private:
  void show(GtkWidget* page, GtkStackTransitionType transition, std::function<void()> done);
  void transitionEnded();

  std::weak_ptr<View> view_;
  std::shared_ptr<View> leaving_;  // the dismissed view, held until it has gone out
  GtkWidget* stack_ = nullptr;
  GtkWidget* empty_ = nullptr;
  GtkWidget* page_ = nullptr;  // the view's own widget, which belongs to its renderer
  SignalConnection transitionRunning_;
  std::vector<std::function<void()>> waiting_;
  // Tells a late end of a transition that the layer is still there.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace platform::gtk

#pragma once

// What every view on screen has in the GTK face: a GtkFixed placed at the view's frame in its
// superview's GtkFixed, in the model's back-to-front order, painted with the view's background colour,
// with the view's opacity and visibility. What the view's model type shows besides (a page, a text)
// comes from the content renderer registered for that type (content_renderer.h) and lies under the
// subviews. Main thread only.

#include <memory>

#include <gtk/gtk.h>

#include "platform/gtk/content_renderer.h"
#include "platform/gtk/signal_connection.h"
#include "platform/ui/view.h"
#include "platform/ui/view_renderer.h"

namespace platform::gtk {

class GtkViewRenderer final : public ViewRenderer {
 public:
  // The renderer of `view`, made now (with those of its subviews) when the view has none yet.
  static GtkViewRenderer& of(View& view);
  ~GtkViewRenderer() override;
  GtkViewRenderer(const GtkViewRenderer&) = delete;
  GtkViewRenderer& operator=(const GtkViewRenderer&) = delete;

  void viewDidChange() override;
  void viewSubviewsDidChange() override;

  // The GtkFixed that shows the view.
  GtkWidget* widget() const { return fixed_; }
  // The widget of the view's content renderer, if its model type has one.
  GtkWidget* contentWidget() const { return content_ ? content_->widget() : nullptr; }

 private:
  explicit GtkViewRenderer(View& view);
  // Frame, opacity and visibility.
  void apply();
  // The content, then the subviews, in the model's order.
  void restack();

  View& view_;  // the view owns this renderer, so it outlives it
  GtkWidget* fixed_;
  std::unique_ptr<ContentRenderer> content_;
  SignalConnection draw_;
};

}  // namespace platform::gtk

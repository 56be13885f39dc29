/*
 * Gives each view a GtkViewRenderer, made on demand by `of` and owned by the view. `of` builds the
 * renderer's GtkFixed and content renderer, then calls restack. restack calls `of` on each
 * subview, so one call renders a whole subtree. apply sizes, moves, fades and hides the widget.
 * restack puts the content widget first and the subviews after it, in the model's order.
 */
#include "platform/gtk/view_renderer.h"

#include <algorithm>
#include <vector>

#include "platform/gtk/widget_tree.h"

namespace platform::gtk {
// A function-local static is built on its first call, so registrations made by other files' static
// objects find it whatever order statics start in.
RendererRegistry<ContentRenderer>& contentRenderers() {
  static RendererRegistry<ContentRenderer> registry;
  return registry;
}

GtkViewRenderer& GtkViewRenderer::of(View& view) {
  // With no renderer, or one of another type, the cast gives null and a new renderer is made.
  if (auto* existing = dynamic_cast<GtkViewRenderer*>(view.renderer())) return *existing;
  std::unique_ptr<GtkViewRenderer> made(new GtkViewRenderer(view));
  GtkViewRenderer& renderer = *made;
  view.setRenderer(std::move(made));
  // restack runs before apply: it puts the subviews' widgets into this GtkFixed and applies them
  // there, while this widget is only moved once it has a GtkFixed parent.
  renderer.restack();
  renderer.apply();
  if (renderer.content_) renderer.content_->update();
  return renderer;
}

// g_object_ref_sink makes the floating reference this renderer's own; the destructor drops it.
GtkViewRenderer::GtkViewRenderer(View& view)
    : view_(view), fixed_(GTK_WIDGET(g_object_ref_sink(gtk_fixed_new()))), content_(contentRenderers().make(view)) {
  // Paints the view's background colour under its children.
  draw_ = connectSignal<gboolean(cairo_t*)>(fixed_, "draw", [shown = &view_, widget = fixed_](cairo_t* cr) -> gboolean {
    const Color colour = shown->backgroundColor();
    // A fully transparent colour paints nothing; returning FALSE in every case lets the children
    // draw over the fill.
    if (colour.alpha <= 0) return FALSE;
    cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    cairo_fill(cr);
    return FALSE;
  });
}

GtkViewRenderer::~GtkViewRenderer() {
  draw_.disconnect();
  // A container that goes destroys its children; they belong to their own views (and the content to
  // its renderer), so they are taken out first.
  removeChildren(fixed_);
  // Leaving the parent drops the parent's reference; the unref below drops the one taken in the
  // constructor.
  if (GtkWidget* parent = gtk_widget_get_parent(fixed_)) gtk_container_remove(GTK_CONTAINER(parent), fixed_);
  g_object_unref(fixed_);
}

void GtkViewRenderer::viewDidChange() {
  apply();
  if (content_) content_->update();
  // The subviews' places count from this view's bounds origin, which may have changed.
  for (const auto& subview : view_.subviews()) {
    if (auto* renderer = dynamic_cast<GtkViewRenderer*>(subview->renderer())) renderer->apply();
  }
}

void GtkViewRenderer::viewSubviewsDidChange() { restack(); }

void GtkViewRenderer::apply() {
  const Rect frame = view_.frame();
  // A negative width or height becomes 0, because GTK reads -1 as no size request.
  const int width = std::max(0, points(frame.width));
  const int height = std::max(0, points(frame.height));
  gtk_widget_set_size_request(fixed_, width, height);
  if (GtkWidget* content = contentWidget()) {
    gtk_widget_set_size_request(content, width, height);
    gtk_widget_show(content);
  }
  GtkWidget* parent = gtk_widget_get_parent(fixed_);
  // Only a superview's GtkFixed places the widget. With frame.x 30 and the superview's bounds
  // origin x 10, the widget goes to x 20.
  if (parent && GTK_IS_FIXED(parent)) {
    const auto superview = view_.superview();
    const Point origin = superview ? superview->bounds().origin() : Point{};
    gtk_fixed_move(GTK_FIXED(parent), fixed_, points(frame.x - origin.x), points(frame.y - origin.y));
  }
  gtk_widget_set_opacity(fixed_, std::clamp(view_.alpha(), 0.0, 1.0));
  gtk_widget_set_visible(fixed_, !view_.isHidden());
  gtk_widget_queue_draw(fixed_);
}

void GtkViewRenderer::restack() {
  std::vector<GtkWidget*> wanted;
  if (GtkWidget* content = contentWidget()) wanted.push_back(content);
  for (const auto& subview : view_.subviews()) wanted.push_back(of(*subview).widget());
  // When restackChildren returns false, the content is not shown again and the subviews are not
  // applied again.
  if (!restackChildren(fixed_, wanted)) return;
  if (GtkWidget* content = contentWidget()) gtk_widget_show(content);
  // Each subview is applied again once it sits in this GtkFixed, since apply moves a widget only
  // inside a GtkFixed parent.
  for (const auto& subview : view_.subviews()) of(*subview).apply();
}

}  // namespace platform::gtk

// A toast shows its text in white, centred and wrapped, on a dark box with rounded corners. The text
// is laid out by Pango, which also measures toasts for the model, so that the box the model sizes is
// the box the text needs.

#include <pango/pangocairo.h>

#include "platform/foundation/glib_ptr.h"
#include "platform/gtk/content_renderer.h"
#include "platform/gtk/rounded_box.h"
#include "platform/gtk/signal_connection.h"
#include "platform/toast/toast.h"

namespace platform::gtk {
namespace {

constexpr const char* kToastFontFamily = "Sans";

// A layout of `text` in the toast's font, wrapped at `width` points (none: unwrapped).
GObjectPtr<PangoLayout> toastLayout(PangoContext* context, const std::string& text, double width) {
  GObjectPtr<PangoLayout> layout(pango_layout_new(context));
  pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, kToastFontFamily);
  pango_font_description_set_absolute_size(font, toast::Toast::kFontSize * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);
  pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  if (width > 0) pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
  return layout;
}

Size measureWithPango(const std::string& text, double /*fontSize*/, double maxWidth) {
  // Measuring needs fonts, not a display: the default font map serves before GTK has started.
  static PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  GObjectPtr<PangoLayout> layout = toastLayout(context, text, maxWidth);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout.get(), &width, &height);
  return {static_cast<double>(width), static_cast<double>(height)};
}

class ToastRenderer final : public ContentRenderer {
 public:
  explicit ToastRenderer(toast::Toast& shown)
      : toast_(shown), widget_(GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new()))) {
    draw_ = connectSignal<gboolean(cairo_t*)>(widget_.get(), "draw", [this](cairo_t* cr) { return draw(cr); });
  }
  ~ToastRenderer() override { draw_.disconnect(); }
  GtkWidget* widget() const override { return widget_.get(); }
  void update() override { gtk_widget_queue_draw(widget_.get()); }

 private:
  gboolean draw(cairo_t* cr) {
    const double width = gtk_widget_get_allocated_width(widget_.get());
    const double height = gtk_widget_get_allocated_height(widget_.get());
    fillRoundedBox(cr, width, height, toast::Toast::kCornerRadius, toast::Toast::kBoxColor);
    const double textWidth = width - 2 * toast::Toast::kPadding;
    GObjectPtr<PangoContext> context(pango_cairo_create_context(cr));
    GObjectPtr<PangoLayout> layout = toastLayout(context.get(), toast_.text(), textWidth);
    int laidHeight = 0;
    pango_layout_get_pixel_size(layout.get(), nullptr, &laidHeight);
    const Color text = toast::Toast::kTextColor;
    cairo_set_source_rgba(cr, text.red, text.green, text.blue, text.alpha);
    cairo_move_to(cr, toast::Toast::kPadding, (height - laidHeight) / 2);
    pango_cairo_show_layout(cr, layout.get());
    return FALSE;
  }

  toast::Toast& toast_;  // the toast owns its renderer, which owns this
  GObjectPtr<GtkWidget> widget_;
  SignalConnection draw_;
};

const RendererRegistration<toast::Toast, ToastRenderer> registration;
struct MeasureRegistration {
  MeasureRegistration() { toast::Toast::setTextMeasure(measureWithPango); }
};
const MeasureRegistration measureRegistration;

}  // namespace
}  // namespace platform::gtk

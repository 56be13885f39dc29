// A label shows its text in its colour and alignment, centred on its height. One line is cut where the
// label's line break mode says (at the tail by default) with an ellipsis; more lines wrap at words (or
// characters) up to the label's number of lines.

#include <algorithm>

#include <pango/pango.h>

#include "platform/foundation/glib_ptr.h"
#include "platform/gtk/content_renderer.h"
#include "platform/ui/label.h"

namespace platform::gtk {
namespace {

PangoEllipsizeMode ellipsizeModeOf(LineBreakMode mode) {
  switch (mode) {
    case LineBreakMode::TruncateHead: return PANGO_ELLIPSIZE_START;
    case LineBreakMode::TruncateMiddle: return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreakMode::TruncateTail: return PANGO_ELLIPSIZE_END;
    case LineBreakMode::WordWrap:
    case LineBreakMode::CharWrap:
    case LineBreakMode::Clip: return PANGO_ELLIPSIZE_NONE;
  }
  return PANGO_ELLIPSIZE_END;
}

float xAlignOf(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::Left: return 0.0f;
    case TextAlignment::Center: return 0.5f;
    case TextAlignment::Right: return 1.0f;
  }
  return 0.0f;
}

GtkJustification justificationOf(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::Left: return GTK_JUSTIFY_LEFT;
    case TextAlignment::Center: return GTK_JUSTIFY_CENTER;
    case TextAlignment::Right: return GTK_JUSTIFY_RIGHT;
  }
  return GTK_JUSTIFY_LEFT;
}

guint16 channel(double value) { return static_cast<guint16>(std::clamp(value, 0.0, 1.0) * 65535.0 + 0.5); }

class LabelRenderer final : public ContentRenderer {
 public:
  explicit LabelRenderer(Label& label) : label_(label), widget_(GTK_WIDGET(g_object_ref_sink(gtk_label_new(nullptr)))) {
    gtk_label_set_yalign(GTK_LABEL(widget_.get()), 0.5f);
    // The view's frame sets the width. GtkFixed gives a child its natural width, which for a label is the
    // whole text's unless limited here; then the text would run past the frame instead of being cut.
    gtk_label_set_max_width_chars(GTK_LABEL(widget_.get()), 1);
  }
  GtkWidget* widget() const override { return widget_.get(); }

  void update() override {
    GtkLabel* shown = GTK_LABEL(widget_.get());
    gtk_label_set_text(shown, label_.text().c_str());

    // The label's own size and colour, whatever the theme says.
    PangoAttrList* attributes = pango_attr_list_new();
    const Color colour = label_.textColor();
    pango_attr_list_insert(attributes, pango_attr_foreground_new(channel(colour.red), channel(colour.green),
                                                                  channel(colour.blue)));
    pango_attr_list_insert(attributes, pango_attr_foreground_alpha_new(channel(colour.alpha)));
    pango_attr_list_insert(attributes, pango_attr_size_new_absolute(static_cast<int>(Label::kLabelFontSize * PANGO_SCALE)));
    gtk_label_set_attributes(shown, attributes);
    pango_attr_list_unref(attributes);

    gtk_label_set_xalign(shown, xAlignOf(label_.textAlignment()));
    gtk_label_set_justify(shown, justificationOf(label_.textAlignment()));
    const bool oneLine = label_.numberOfLines() == 1;
    gtk_label_set_single_line_mode(shown, oneLine);
    gtk_label_set_line_wrap(shown, !oneLine);
    gtk_label_set_line_wrap_mode(shown, label_.lineBreakMode() == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR
                                                                                            : PANGO_WRAP_WORD);
    gtk_label_set_lines(shown, oneLine ? -1 : label_.numberOfLines() == 0 ? -1 : label_.numberOfLines());
    gtk_label_set_ellipsize(shown, ellipsizeModeOf(label_.lineBreakMode()));
    gtk_widget_set_sensitive(widget_.get(), label_.isEnabled());
  }

 private:
  Label& label_;
  GObjectPtr<GtkWidget> widget_;
};

const RendererRegistration<Label, LabelRenderer> registration;

}  // namespace
}  // namespace platform::gtk

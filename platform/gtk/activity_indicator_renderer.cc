// An activity indicator is a GtkSpinner that turns while the model animates. The view's own
// visibility, which the model sets when it hides while stopped, shows and hides it.

#include "platform/foundation/glib_ptr.h"
#include "platform/gtk/content_renderer.h"
#include "platform/ui/activity_indicator_view.h"

namespace platform::gtk {
namespace {

constexpr const char* kWhiteStyle = "spinner { color: white; }";
constexpr const char* kGrayStyle = "spinner { color: gray; }";

class ActivityIndicatorRenderer final : public ContentRenderer {
 public:
  explicit ActivityIndicatorRenderer(ActivityIndicatorView& indicator)
      : indicator_(indicator),
        spinner_(GTK_WIDGET(g_object_ref_sink(gtk_spinner_new()))),
        style_(gtk_css_provider_new()) {
    const bool gray = indicator.style() == ActivityIndicatorStyle::Gray;
    gtk_css_provider_load_from_data(style_.get(), gray ? kGrayStyle : kWhiteStyle, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(spinner_.get()), GTK_STYLE_PROVIDER(style_.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  GtkWidget* widget() const override { return spinner_.get(); }

  void update() override {
    if (indicator_.isAnimating()) {
      gtk_spinner_start(GTK_SPINNER(spinner_.get()));
    } else {
      gtk_spinner_stop(GTK_SPINNER(spinner_.get()));
    }
  }

 private:
  ActivityIndicatorView& indicator_;
  GObjectPtr<GtkWidget> spinner_;
  GObjectPtr<GtkCssProvider> style_;
};

const RendererRegistration<ActivityIndicatorView, ActivityIndicatorRenderer> registration;

}  // namespace
}  // namespace platform::gtk

// A web view shows its engine's page: the WebKitWebView of the engine the GTK face made for it, which
// the renderer reaches through the web view itself.

#include "platform/foundation/glib_ptr.h"
#include "platform/gtk/content_renderer.h"
#include "platform/gtk/webkit_engine.h"
#include "platform/ui/web_view.h"

namespace platform::gtk {
namespace {

class WebViewRenderer final : public ContentRenderer {
 public:
  explicit WebViewRenderer(WebView& view) {
    // A web view made under another face (a test's engine) has no page to show here.
    if (auto* engine = dynamic_cast<WebKitEngine*>(&view.engine())) {
      page_.reset(GTK_WIDGET(g_object_ref(engine->widget())));
    }
  }
  // Held, so the widget stays valid here after the engine has destroyed it with its page.
  GtkWidget* widget() const override { return page_.get(); }

 private:
  GObjectPtr<GtkWidget> page_;
};

const RendererRegistration<WebView, WebViewRenderer> registration;

}  // namespace
}  // namespace platform::gtk

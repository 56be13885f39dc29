// A toolbar shows its items from left to right on its bar tint: a titled or system item as a flat
// button that runs the item's action when activated (and is greyed while the item is disabled), a
// flexible space as room that takes what the bar has left, a fixed space as a gap of its width.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/glib_ptr.h"
#include "platform/gtk/content_renderer.h"
#include "platform/gtk/signal_connection.h"
#include "platform/gtk/widget_tree.h"
#include "platform/ui/toolbar.h"

namespace platform::gtk {
namespace {

// The space between two items, in points. The bar has no margins of its own: the view's frame is its
// whole size, and a margin would make it wider than the frame.
constexpr int kItemSpacing = 8;

// What a system item shows, as the toolkit would caption it.
const char* captionOf(BarButtonSystemItem item) {
  switch (item) {
    case BarButtonSystemItem::Done: return "Done";
    case BarButtonSystemItem::Cancel: return "Cancel";
    case BarButtonSystemItem::Edit: return "Edit";
    case BarButtonSystemItem::Save: return "Save";
    case BarButtonSystemItem::Add: return "+";
    case BarButtonSystemItem::FlexibleSpace:
    case BarButtonSystemItem::FixedSpace: break;
  }
  return "";
}

std::string cssColour(const Color& colour) {
  return "rgba(" + std::to_string(static_cast<int>(colour.red * 255 + 0.5)) + "," +
         std::to_string(static_cast<int>(colour.green * 255 + 0.5)) + "," +
         std::to_string(static_cast<int>(colour.blue * 255 + 0.5)) + "," + std::to_string(colour.alpha) + ")";
}

// One item as shown: its widget and, for a button, the handler of its activation and its style.
struct ShownItem {
  std::weak_ptr<BarButtonItem> item;
  GObjectPtr<GtkWidget> widget;
  GObjectPtr<GtkCssProvider> style;
  SignalConnection clicked;
};

class ToolbarRenderer final : public ContentRenderer {
 public:
  explicit ToolbarRenderer(Toolbar& toolbar)
      : toolbar_(toolbar), box_(GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kItemSpacing)))) {
    draw_ = connectSignal<gboolean(cairo_t*)>(box_.get(), "draw", [shown = &toolbar_](cairo_t* cr) -> gboolean {
      if (const auto& tint = shown->barTintColor()) {
        cairo_set_source_rgba(cr, tint->red, tint->green, tint->blue, tint->alpha);
        cairo_paint(cr);
      }
      return FALSE;
    });
  }
  ~ToolbarRenderer() override {
    draw_.disconnect();
    clear();
  }
  GtkWidget* widget() const override { return box_.get(); }

  void update() override {
    if (!sameItems()) rebuild();
    for (ShownItem& shown : shown_) {
      const auto item = shown.item.lock();
      if (!item || item->isSpace()) continue;
      const std::string caption = item->systemItem() ? captionOf(*item->systemItem()) : item->title();
      gtk_button_set_label(GTK_BUTTON(shown.widget.get()), caption.c_str());
      gtk_widget_set_sensitive(shown.widget.get(), item->isEnabled());
      const std::string css = "button { color: " + cssColour(item->tintColor().value_or(Color::white())) +
                              "; background: none; border: none; box-shadow: none; }";
      gtk_css_provider_load_from_data(shown.style.get(), css.c_str(), -1, nullptr);
    }
    gtk_widget_queue_draw(box_.get());
  }

 private:
  bool sameItems() const {
    const auto& items = toolbar_.items();
    if (items.size() != shown_.size()) return false;
    return std::equal(items.begin(), items.end(), shown_.begin(),
                      [](const std::shared_ptr<BarButtonItem>& item, const ShownItem& shown) {
                        return shown.item.lock() == item;
                      });
  }

  void clear() {
    for (ShownItem& shown : shown_) {
      shown.clicked.disconnect();
      gtk_container_remove(GTK_CONTAINER(box_.get()), shown.widget.get());
    }
    shown_.clear();
  }

  void rebuild() {
    clear();
    for (const auto& item : toolbar_.items()) {
      ShownItem shown;
      shown.item = item;
      if (item->systemItem() == BarButtonSystemItem::FlexibleSpace) {
        shown.widget.reset(GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0))));
        gtk_widget_set_hexpand(shown.widget.get(), TRUE);
      } else if (item->systemItem() == BarButtonSystemItem::FixedSpace) {
        shown.widget.reset(GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0))));
        gtk_widget_set_size_request(shown.widget.get(), std::max(0, points(item->width()) - kItemSpacing), -1);
      } else {
        shown.widget.reset(GTK_WIDGET(g_object_ref_sink(gtk_button_new())));
        gtk_button_set_relief(GTK_BUTTON(shown.widget.get()), GTK_RELIEF_NONE);
        gtk_widget_set_valign(shown.widget.get(), GTK_ALIGN_CENTER);
        shown.style.reset(gtk_css_provider_new());
        gtk_style_context_add_provider(gtk_widget_get_style_context(shown.widget.get()),
                                       GTK_STYLE_PROVIDER(shown.style.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The item is held weakly: the toolbar may drop it while the bar is still on screen.
        shown.clicked = connectSignal<void()>(shown.widget.get(), "clicked", [weak = std::weak_ptr(item)] {
          if (const auto tapped = weak.lock()) tapped->tap();
        });
      }
      gtk_box_pack_start(GTK_BOX(box_.get()), shown.widget.get(), FALSE, FALSE, 0);
      gtk_widget_show(shown.widget.get());
      shown_.push_back(std::move(shown));
    }
  }

  Toolbar& toolbar_;
  GObjectPtr<GtkWidget> box_;
  SignalConnection draw_;
  std::vector<ShownItem> shown_;
};

const RendererRegistration<Toolbar, ToolbarRenderer> registration;

}  // namespace
}  // namespace platform::gtk

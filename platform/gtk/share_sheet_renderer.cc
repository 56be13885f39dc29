// The share menu as a sheet at the bottom of the screen, over the dimmed application: a grid of the
// menu's entries (an icon and a title each, in the menu's order) and a cancel button. A tap on an entry
// selects it, a tap on the cancel button or on the dimmed part cancels the menu. While the menu's
// content editor is open, the sheet shows the text to share with a share button instead of the grid.
//
// Taps reach the menu on the next turn of the main queue: selecting closes the menu, which takes this
// sheet and its widgets away, and that must not happen inside the widget's own signal.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/gtk/content_renderer.h"
#include "platform/gtk/rounded_box.h"
#include "platform/gtk/signal_connection.h"
#include "platform/gtk/widget_tree.h"
#include "platform/share/share_menu.h"
#include "platform/share/share_sheet.h"
#include "platform/share/share_types.h"

namespace platform::gtk {
namespace {

constexpr const char* kConfirmEditTitle = "分享";
constexpr const char* kLogIconUnreadable = "share sheet: the icon %@ cannot be read (%@); the entry shows without it";

constexpr int kColumns = 4;
constexpr int kIconSize = 48;
constexpr int kSpacing = 12;
constexpr int kEditorHeight = 2 * kIconSize;
// The part of the dimmed application that stays above the sheet's panel, however many its entries.
constexpr int kDimmedStrip = 48;
constexpr double kPanelCornerRadius = 12;
constexpr double kTitleFontSize = 12;
constexpr Color kPanelColor{0.96, 0.96, 0.96, 1};
constexpr Color kMarkTextColor{1, 1, 1, 1};

// The colour of a platform's mark, drawn where the bundle has no icon for it.
Color markColorOf(int platform) {
  switch (share::shareFamilyOf(platform)) {
    case share::WeChatFamily: return {0.03, 0.76, 0.38, 1};
    case share::QQFamily: return platform == share::QZone ? Color{0.98, 0.72, 0.1, 1} : Color{0.07, 0.6, 0.9, 1};
    case share::SinaWeibo: return {0.9, 0.16, 0.18, 1};
    default: return {0.55, 0.55, 0.55, 1};
  }
}

void setFontSize(GtkWidget* label, double size) {
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_size_new_absolute(static_cast<int>(size * PANGO_SCALE)));
  gtk_label_set_attributes(GTK_LABEL(label), attributes);
  pango_attr_list_unref(attributes);
}

class ShareSheetRenderer final : public ContentRenderer {
 public:
  explicit ShareSheetRenderer(share::ShareSheet& sheet)
      : sheet_(sheet), widget_(GTK_WIDGET(g_object_ref_sink(gtk_event_box_new()))) {
    // The event box takes every tap on the dimmed part, so that none reaches the page under it.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(widget_.get()), FALSE);
    gtk_widget_add_events(widget_.get(), GDK_BUTTON_RELEASE_MASK);
    connections_.push_back(connectSignal<gboolean(GdkEventButton*)>(
        widget_.get(), "button-release-event", [this](GdkEventButton* event) { return tappedOutside(event); }));
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(widget_.get()), column);
    panel_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, kSpacing);
    gtk_container_set_border_width(GTK_CONTAINER(panel_), kSpacing);
    gtk_box_pack_end(GTK_BOX(column), panel_, FALSE, FALSE, 0);
    connections_.push_back(connectSignal<gboolean(cairo_t*)>(panel_, "draw", [this](cairo_t* cr) -> gboolean {
      fillRoundedBox(cr, gtk_widget_get_allocated_width(panel_), gtk_widget_get_allocated_height(panel_),
                     kPanelCornerRadius, kPanelColor, SquareCorners::Bottom);
      return FALSE;
    }));
    gtk_widget_show_all(widget_.get());
  }
  GtkWidget* widget() const override { return widget_.get(); }

  void update() override {
    const std::shared_ptr<share::ShareMenu> menu = sheet_.menu();
    if (!menu) return;
    const bool editing = menu->editingPlatform().has_value();
    if (built_ && editing == builtForEditing_) return;
    built_ = true;
    builtForEditing_ = editing;
    entryConnections_.clear();
    removeChildren(panel_);
    GtkWidget* cancel = gtk_button_new_with_label(share::ShareSheet::kCancelTitle);
    gtk_box_pack_end(GTK_BOX(panel_), cancel, FALSE, FALSE, 0);
    onClick(cancel, [](share::ShareMenu& shown) { shown.cancel(); });
    if (editing) {
      buildEditor(*menu);
    } else {
      buildGrid(*menu, roomAbove(cancel));
    }
    gtk_widget_show_all(panel_);
  }

 private:
  // Runs `action` on the menu on the next turn of the main queue, if the menu is still there.
  void onClick(GtkWidget* button, std::function<void(share::ShareMenu&)> action) {
    entryConnections_.push_back(connectSignal<void()>(
        button, "clicked", [menu = std::weak_ptr<share::ShareMenu>(sheet_.menu()), action = std::move(action)] {
          dispatchAsyncMain([menu, action] {
            if (auto shown = menu.lock()) action(*shown);
          });
        }));
  }

  // The height the entries may take: the sheet less a strip of the dimmed application (a tap there
  // cancels), the panel's borders and spacing, and the cancel button.
  int roomAbove(GtkWidget* cancel) const {
    int cancelHeight = 0;
    gtk_widget_get_preferred_height(cancel, nullptr, &cancelHeight);
    const int room = static_cast<int>(sheet_.frame().height) - kDimmedStrip - 3 * kSpacing - cancelHeight;
    return std::max(room, kIconSize);
  }

  // The entries scroll inside the sheet once their rows are taller than `room`, so that the sheet fits
  // the window and its cancel button stays on screen.
  void buildGrid(share::ShareMenu& menu, int room) {
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), room);
    gtk_box_pack_start(GTK_BOX(panel_), scroller, FALSE, FALSE, 0);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_column_homogeneous(GTK_GRID(grid), TRUE);
    gtk_grid_set_row_spacing(GTK_GRID(grid), kSpacing);
    gtk_container_add(GTK_CONTAINER(scroller), grid);
    const auto& entries = menu.entries();
    for (std::size_t index = 0; index < entries.size(); ++index) {
      GtkWidget* button = entryButton(entries[index]);
      gtk_grid_attach(GTK_GRID(grid), button, static_cast<int>(index % kColumns), static_cast<int>(index / kColumns),
                      1, 1);
      onClick(button, [index](share::ShareMenu& shown) { shown.selectEntryAtIndex(index); });
    }
  }

  void buildEditor(share::ShareMenu& menu) {
    GtkWidget* title = gtk_label_new(share::ShareMenu::titleOfPlatform(*menu.editingPlatform()).c_str());
    gtk_box_pack_start(GTK_BOX(panel_), title, FALSE, FALSE, 0);
    GtkWidget* text = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD_CHAR);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
    gtk_text_buffer_set_text(buffer, menu.editingText().c_str(), -1);
    // A long text scrolls in a box of its own height instead of stretching the sheet past the window.
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), kEditorHeight);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), kEditorHeight);
    gtk_container_add(GTK_CONTAINER(scroller), text);
    gtk_box_pack_start(GTK_BOX(panel_), scroller, FALSE, FALSE, 0);
    GtkWidget* confirm = gtk_button_new_with_label(kConfirmEditTitle);
    gtk_box_pack_start(GTK_BOX(panel_), confirm, FALSE, FALSE, 0);
    // The buffer is read at the tap, while the sheet is still there; the share follows a turn later.
    entryConnections_.push_back(connectSignal<void()>(
        confirm, "clicked", [menu = std::weak_ptr<share::ShareMenu>(sheet_.menu()), buffer] {
          GtkTextIter start;
          GtkTextIter end;
          gtk_text_buffer_get_bounds(buffer, &start, &end);
          GCharPtr edited(gtk_text_buffer_get_text(buffer, &start, &end, FALSE));
          dispatchAsyncMain([menu, editedText = std::string(edited.get())] {
            if (auto shown = menu.lock()) shown->confirmEdit(editedText);
          });
        }));
  }

  GtkWidget* entryButton(const share::ShareMenuEntry& entry) {
    std::string title;
    GtkWidget* icon = nullptr;
    if (const auto* item = std::get_if<std::shared_ptr<share::ShareMenuItem>>(&entry)) {
      title = (*item)->label();
      if ((*item)->icon()) icon = iconFromFile(*(*item)->icon());
    } else {
      const int platform = std::get<int>(entry);
      title = share::ShareMenu::titleOfPlatform(platform);
      icon = markOf(title, markColorOf(platform));
    }
    if (!icon) icon = markOf(title, markColorOf(0));
    GtkWidget* button = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(content), icon, FALSE, FALSE, 0);
    GtkWidget* label = gtk_label_new(title.c_str());
    setFontSize(label, kTitleFontSize);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    // The grid's columns share the sheet's width; a long title is cut rather than widening the sheet
    // (and with it the screen's window) to its natural width.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
    gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(button), content);
    return button;
  }

  static GtkWidget* iconFromFile(const std::filesystem::path& path) {
    GError* rawError = nullptr;
    GObjectPtr<GdkPixbuf> pixbuf(
        gdk_pixbuf_new_from_file_at_scale(path.c_str(), kIconSize, kIconSize, TRUE, &rawError));
    GErrorPtr error(rawError);
    if (!pixbuf) {
      platform::log(kLogIconUnreadable, {path.filename().string(), error ? error->message : ""});
      return nullptr;
    }
    return gtk_image_new_from_pixbuf(pixbuf.get());
  }

  // A disc in `colour` with the first character of `title`.
  GtkWidget* markOf(const std::string& title, Color colour) {
    GtkWidget* mark = gtk_drawing_area_new();
    gtk_widget_set_size_request(mark, kIconSize, kIconSize);
    const char* first = title.c_str();
    const std::string initial = title.empty() ? "" : std::string(first, g_utf8_next_char(first) - first);
    entryConnections_.push_back(
        connectSignal<gboolean(cairo_t*)>(mark, "draw", [mark, initial, colour](cairo_t* cr) -> gboolean {
          const double width = gtk_widget_get_allocated_width(mark);
          const double height = gtk_widget_get_allocated_height(mark);
          cairo_translate(cr, (width - kIconSize) / 2, (height - kIconSize) / 2);
          fillRoundedBox(cr, kIconSize, kIconSize, kIconSize / 2.0, colour);
          GObjectPtr<PangoLayout> layout(pango_cairo_create_layout(cr));
          pango_layout_set_text(layout.get(), initial.c_str(), -1);
          PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
          pango_font_description_set_absolute_size(font, kIconSize / 2.0 * PANGO_SCALE);
          pango_layout_set_font_description(layout.get(), font);
          pango_font_description_free(font);
          int textWidth = 0;
          int textHeight = 0;
          pango_layout_get_pixel_size(layout.get(), &textWidth, &textHeight);
          cairo_set_source_rgba(cr, kMarkTextColor.red, kMarkTextColor.green, kMarkTextColor.blue,
                                kMarkTextColor.alpha);
          cairo_move_to(cr, (kIconSize - textWidth) / 2.0, (kIconSize - textHeight) / 2.0);
          pango_cairo_show_layout(cr, layout.get());
          return FALSE;
        }));
    return mark;
  }

  // A release on the dimmed part, above the panel, cancels the menu.
  gboolean tappedOutside(GdkEventButton* event) {
    // The event is in the sheet's own coordinates, the panel's allocation in those of the window the
    // sheet draws into.
    GtkAllocation sheet;
    GtkAllocation panel;
    gtk_widget_get_allocation(widget_.get(), &sheet);
    gtk_widget_get_allocation(panel_, &panel);
    if (event->y + sheet.y >= panel.y) return FALSE;
    dispatchAsyncMain([menu = std::weak_ptr<share::ShareMenu>(sheet_.menu())] {
      if (auto shown = menu.lock()) shown->cancel();
    });
    return TRUE;
  }

  share::ShareSheet& sheet_;  // the sheet owns its renderer, which owns this
  GObjectPtr<GtkWidget> widget_;
  GtkWidget* panel_ = nullptr;  // owned by widget_
  // Declared after the widget, so that they are disconnected while the widgets are still there.
  std::vector<SignalConnection> connections_;
  std::vector<SignalConnection> entryConnections_;
  bool built_ = false;
  bool builtForEditing_ = false;
};

const RendererRegistration<share::ShareSheet, ShareSheetRenderer> registration;

}  // namespace
}  // namespace platform::gtk

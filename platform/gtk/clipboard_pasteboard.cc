#include "platform/gtk/clipboard_pasteboard.h"

namespace platform::gtk {

ClipboardPasteboardBackend::ClipboardPasteboardBackend()
    : clipboard_(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)) {
  ownerChangeHandler_ = g_signal_connect(clipboard_, "owner-change", G_CALLBACK(ownerChanged), this);
  ownerChanged(clipboard_, nullptr, this);  // what is on the clipboard already
}

ClipboardPasteboardBackend::~ClipboardPasteboardBackend() {
  g_signal_handler_disconnect(clipboard_, ownerChangeHandler_);
}

void ClipboardPasteboardBackend::setString(const std::string& text) {
  state_->text = text;
  gtk_clipboard_set_text(clipboard_, text.data(), static_cast<gint>(text.size()));
}

void ClipboardPasteboardBackend::ownerChanged(GtkClipboard* clipboard, GdkEvent*, gpointer backend) {
  auto* self = static_cast<ClipboardPasteboardBackend*>(backend);
  gtk_clipboard_request_text(
      clipboard,
      [](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<std::weak_ptr<State>> state(static_cast<std::weak_ptr<State>*>(data));
        if (auto alive = state->lock()) {
          if (text) {
            alive->text = std::string(text);
          } else {
            alive->text.reset();
          }
        }
      },
      new std::weak_ptr<State>(self->state_));
}

}  // namespace platform::gtk

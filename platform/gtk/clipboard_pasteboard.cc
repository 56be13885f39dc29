/*
 * Keeps a shared copy of the clipboard's text up to date: the constructor and every owner change
 * start an async request, and setString writes the copy before handing the text to GTK.
 */
#include "platform/gtk/clipboard_pasteboard.h"

namespace platform::gtk {

ClipboardPasteboardBackend::ClipboardPasteboardBackend() : clipboard_(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)) {
  ownerChange_ = connectSignal<void(GdkEvent*)>(
      clipboard_, "owner-change", [clipboard = clipboard_, state = state_](GdkEvent*) { requestText(clipboard, state); });
  requestText(clipboard_, state_);  // what is on the clipboard already
}

void ClipboardPasteboardBackend::setString(const std::string& text) {
  state_->text = text;
  gtk_clipboard_set_text(clipboard_, text.data(), static_cast<gint>(text.size()));
}

void ClipboardPasteboardBackend::requestText(GtkClipboard* clipboard, const std::shared_ptr<State>& state) {
  gtk_clipboard_request_text(
      clipboard,
      [](GtkClipboard*, const gchar* text, gpointer data) {
        // Each request owns one heap weak_ptr, freed here whatever the answer; a null text clears
        // the copy.
        std::unique_ptr<std::weak_ptr<State>> waiting(static_cast<std::weak_ptr<State>*>(data));
        if (auto alive = waiting->lock()) {
          if (text) {
            alive->text = std::string(text);
          } else {
            alive->text.reset();
          }
        }
      },
      new std::weak_ptr<State>(state));
}

}  // namespace platform::gtk

#pragma once

// The general pasteboard on the desktop's clipboard. Reading is asynchronous in GTK, so the backend
// keeps the clipboard's text as last announced ("owner-change" then an async request) and answers from
// that copy: no nested main loop waits for another application. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "platform/gtk/signal_connection.h"
#include "platform/ui/pasteboard.h"

namespace platform::gtk {

class ClipboardPasteboardBackend final : public PasteboardBackend {
 public:
  ClipboardPasteboardBackend();
  ClipboardPasteboardBackend(const ClipboardPasteboardBackend&) = delete;
  ClipboardPasteboardBackend& operator=(const ClipboardPasteboardBackend&) = delete;

  std::optional<std::string> string() const override { return state_->text; }
  void setString(const std::string& text) override;

 private:
  struct State {
    std::optional<std::string> text;
  };
  // Asks for the clipboard's text; the answer, which may come after the backend has gone, goes to
  // `state` while it lives.
  static void requestText(GtkClipboard* clipboard, const std::shared_ptr<State>& state);

  GtkClipboard* clipboard_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  SignalConnection ownerChange_;
};

}  // namespace platform::gtk

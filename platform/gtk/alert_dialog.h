#pragma once

// Alerts of the view model drawn as GTK dialogs over the screen window: the alert's title as the
// dialog's text, its message below it, one button for each of the alert's buttons in order. A
// button, or closing the dialog (which counts as the cancel button), ends the alert in the model; an
// alert the model ends takes its dialog away. Main thread only.

#include <map>
#include <memory>
#include <vector>

#include <gtk/gtk.h>

#include "platform/ui/alert_view.h"

namespace platform::gtk {

class AlertDialogs {
 public:
  AlertDialogs() = default;
  ~AlertDialogs();
  AlertDialogs(const AlertDialogs&) = delete;
  AlertDialogs& operator=(const AlertDialogs&) = delete;

  // Shows `alert` in a dialog that belongs to `parent` (may be nullptr).
  void present(AlertView& alert, GtkWindow* parent);
  void dismiss(AlertView& alert);

  // The dialog that shows `alert`, nullptr when none does.
  GtkWidget* dialogOf(const AlertView& alert) const;
  // Every dialog shown, oldest first.
  std::vector<GtkWidget*> dialogs() const;

 private:
  static void onResponse(GtkDialog* dialog, gint response, gpointer self);
  // Takes the alert's dialog away, if it has one.
  void close(const AlertView* alert);

  std::map<const AlertView*, std::pair<std::weak_ptr<AlertView>, GtkWidget*>> dialogs_;
  // The dialogs in the order they were shown.
  std::vector<GtkWidget*> order_;
};

}  // namespace platform::gtk

/*
 * Shows each AlertView as a modal GTK message dialog and hands the chosen button back to it.
 * present builds the dialog, giving each button its index as response id, and records it in
 * dialogs_ under the alert, with a weak reference to that alert, and in order_ by when it was
 * shown. close, reached from dismiss or from a response, drops both records, disconnects the
 * handler and destroys the dialog.
 */
#include "platform/gtk/alert_dialog.h"

#include <algorithm>

#include "platform/foundation/log.h"

namespace platform::gtk {

AlertDialogs::~AlertDialogs() {
  for (auto& [alert, entry] : dialogs_) {
    // Disconnected before the destroy, so no signal from the dying dialog reaches onResponse with
    // this object.
    g_signal_handlers_disconnect_by_data(entry.second, this);
    gtk_widget_destroy(entry.second);
  }
}

void AlertDialogs::present(AlertView& alert, GtkWindow* parent) {
  // An alert already shown keeps its one dialog, so a second present does nothing.
  if (dialogs_.contains(&alert)) return;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_NONE, "%s", alert.title().c_str());
  if (!alert.message().empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.message().c_str());
  }
  const auto& buttons = alert.buttonTitles();
  for (std::size_t index = 0; index < buttons.size(); ++index) {
    // The response id is the button's index, which onResponse hands back to the alert.
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[index].c_str(), static_cast<gint>(index));
  }
  gtk_window_set_title(GTK_WINDOW(dialog), alert.title().c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(&AlertDialogs::onResponse), this);
  dialogs_[&alert] = {alert.weak_from_this(), dialog};
  order_.push_back(dialog);
  gtk_widget_show_all(dialog);
}

void AlertDialogs::dismiss(AlertView& alert) { close(&alert); }

void AlertDialogs::close(const AlertView* alert) {
  const auto entry = dialogs_.find(alert);
  if (entry == dialogs_.end()) return;
  GtkWidget* dialog = entry->second.second;
  dialogs_.erase(entry);
  std::erase(order_, dialog);
  g_signal_handlers_disconnect_by_data(dialog, this);
  gtk_widget_destroy(dialog);
}

GtkWidget* AlertDialogs::dialogOf(const AlertView& alert) const {
  const auto entry = dialogs_.find(&alert);
  return entry == dialogs_.end() ? nullptr : entry->second.second;
}

std::vector<GtkWidget*> AlertDialogs::dialogs() const { return order_; }

void AlertDialogs::onResponse(GtkDialog* dialog, gint response, gpointer data) {
  logExceptions("an alert's dialog", [&] {
    auto* self = static_cast<AlertDialogs*>(data);
    const auto entry = std::find_if(self->dialogs_.begin(), self->dialogs_.end(),
                                    [dialog](const auto& shown) { return shown.second.second == GTK_WIDGET(dialog); });
    if (entry == self->dialogs_.end()) return;
    // Locked before close erases the entry that holds the weak reference. It is null when the
    // alert is gone, and then only the dialog is closed.
    const std::shared_ptr<AlertView> alert = entry->second.first.lock();
    self->close(entry->first);
    // Closing the dialog (Escape, the window's close button) is what the cancel button does.
    const int index = response >= 0 && alert && static_cast<std::size_t>(response) < alert->buttonTitles().size() ? response : 0;
    // With two buttons, response 1 reports 1. A negative response such as Escape's, or a response
    // of 5, reports 0.
    if (alert) alert->dismissWithClickedButtonIndex(index);
  });
}

}  // namespace platform::gtk

/*
 * Tracks the alerts on screen in a static list that also owns them, so show() keeps an alert alive
 * and a dismissal releases it. The face is told to present or dismiss after the list changes, and
 * the dismiss handler runs last, inside logExceptions.
 */
#include "platform/ui/alert_view.h"

#include <algorithm>

#include "platform/foundation/log.h"
#include "platform/ui/face.h"

namespace platform {
namespace {

// The alerts on screen own themselves through this list, as a shown alert is owned by the screen.
std::vector<std::shared_ptr<AlertView>>& shown() {
  static std::vector<std::shared_ptr<AlertView>> alerts;
  return alerts;
}

}  // namespace

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message, std::string cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
  // The cancel title becomes index 0, so a handler told 0 knows the alert was cancelled.
  otherButtonTitles.insert(otherButtonTitles.begin(), std::move(cancelButtonTitle));
  return std::shared_ptr<AlertView>(new AlertView(std::move(title), std::move(message), std::move(otherButtonTitles)));
}

AlertView::AlertView(std::string title, std::string message, std::vector<std::string> buttons)
    : title_(std::move(title)), message_(std::move(message)), buttons_(std::move(buttons)) {}

void AlertView::show() {
  // Showing an alert that is already visible does nothing, so it is never listed twice.
  if (isVisible()) return;
  shown().push_back(shared_from_this());
  Face::current().presentAlert(*this);
}

bool AlertView::isVisible() const {
  const auto& alerts = shown();
  return std::any_of(alerts.begin(), alerts.end(), [this](const auto& alert) { return alert.get() == this; });
}

void AlertView::dismissWithClickedButtonIndex(int index) {
  if (!isVisible()) return;
  // This local reference keeps the alert alive after it leaves the list, for the face call and the
  // handler.
  const auto keep = shared_from_this();
  std::erase(shown(), keep);
  Face::current().dismissAlert(*this);
  if (onDismiss_) logExceptions("an alert's dismiss handler", [&] { onDismiss_(index); });
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return shown(); }

}  // namespace platform

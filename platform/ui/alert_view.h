#pragma once

// A modal alert: a title, a message and buttons, the first of them the cancel button. The face presents
// and dismisses it; the model lists the alerts on screen whatever the face shows. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class AlertView : public std::enable_shared_from_this<AlertView> {
 public:
  // Told the index of the button that ended the alert (0: the cancel button).
  using DismissHandler = std::function<void(int buttonIndex)>;

  static std::shared_ptr<AlertView> create(std::string title, std::string message, std::string cancelButtonTitle,
                                           std::vector<std::string> otherButtonTitles = {});
  AlertView(const AlertView&) = delete;
  AlertView& operator=(const AlertView&) = delete;

  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  // The cancel button first, then the others.
  const std::vector<std::string>& buttonTitles() const { return buttons_; }

  void setDismissHandler(DismissHandler handler) { onDismiss_ = std::move(handler); }

  // Puts the alert on screen; it stays alive until a button ends it.
  void show();
  bool isVisible() const;
  // What a tap on button `index` does: takes the alert off screen, then tells the handler.
  void dismissWithClickedButtonIndex(int index);

  // The alerts on screen, oldest first.
  static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

 private:
  AlertView(std::string title, std::string message, std::vector<std::string> buttons);

  std::string title_;
  std::string message_;
  std::vector<std::string> buttons_;
  DismissHandler onDismiss_;
};

}  // namespace platform

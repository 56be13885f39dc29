#pragma once

// The options of one opening of the in-app browser, read from the page's option text: a comma-separated
// list of key=value pairs ("location=no,toolbarposition=top").

#include <optional>
#include <string>
#include <string_view>

namespace inappbrowser {

class InAppBrowserOptions {
 public:
  // The defaults: the address label and the toolbar shown, the toolbar at the bottom, pages scaled to
  // fit, the keyboard only on a user action; every other yes/no option off and no text options.
  InAppBrowserOptions() = default;

  // Never fails: pairs it cannot read are skipped, and a text with nothing usable gives the defaults.
  static InAppBrowserOptions parseOptions(std::string_view text);

  bool location() const { return location_; }
  void setLocation(bool on) { location_ = on; }
  bool toolbar() const { return toolbar_; }
  void setToolbar(bool on) { toolbar_ = on; }
  // None: the screen keeps its own close button. An empty text is a caption too.
  const std::optional<std::string>& closebuttoncaption() const { return closebuttoncaption_; }
  void setClosebuttoncaption(std::optional<std::string> text) { closebuttoncaption_ = std::move(text); }
  // Exactly "top" puts the toolbar at the top; any other text means the bottom.
  const std::optional<std::string>& toolbarposition() const { return toolbarposition_; }
  void setToolbarposition(std::optional<std::string> text) { toolbarposition_ = std::move(text); }
  bool clearcache() const { return clearcache_; }
  void setClearcache(bool on) { clearcache_ = on; }
  bool clearsessioncache() const { return clearsessioncache_; }
  void setClearsessioncache(bool on) { clearsessioncache_ = on; }
  const std::optional<std::string>& presentationstyle() const { return presentationstyle_; }
  void setPresentationstyle(std::optional<std::string> text) { presentationstyle_ = std::move(text); }
  const std::optional<std::string>& transitionstyle() const { return transitionstyle_; }
  void setTransitionstyle(std::optional<std::string> text) { transitionstyle_ = std::move(text); }
  bool enableviewportscale() const { return enableviewportscale_; }
  void setEnableviewportscale(bool on) { enableviewportscale_ = on; }
  bool mediaplaybackrequiresuseraction() const { return mediaplaybackrequiresuseraction_; }
  void setMediaplaybackrequiresuseraction(bool on) { mediaplaybackrequiresuseraction_ = on; }
  bool allowinlinemediaplayback() const { return allowinlinemediaplayback_; }
  void setAllowinlinemediaplayback(bool on) { allowinlinemediaplayback_ = on; }
  bool keyboarddisplayrequiresuseraction() const { return keyboarddisplayrequiresuseraction_; }
  void setKeyboarddisplayrequiresuseraction(bool on) { keyboarddisplayrequiresuseraction_ = on; }
  bool suppressesincrementalrendering() const { return suppressesincrementalrendering_; }
  void setSuppressesincrementalrendering(bool on) { suppressesincrementalrendering_ = on; }
  bool hidden() const { return hidden_; }
  void setHidden(bool on) { hidden_ = on; }
  bool disallowoverscroll() const { return disallowoverscroll_; }
  void setDisallowoverscroll(bool on) { disallowoverscroll_ = on; }

  // Whether the toolbar belongs at the top (the exact, case-sensitive text "top").
  bool toolbarAtTop() const;

 private:
  friend struct OptionTable;

  bool location_ = true;
  bool toolbar_ = true;
  std::optional<std::string> closebuttoncaption_;
  std::optional<std::string> toolbarposition_ = std::string("bottom");
  bool clearcache_ = false;
  bool clearsessioncache_ = false;
  std::optional<std::string> presentationstyle_;
  std::optional<std::string> transitionstyle_;
  bool enableviewportscale_ = true;
  bool mediaplaybackrequiresuseraction_ = false;
  bool allowinlinemediaplayback_ = false;
  bool keyboarddisplayrequiresuseraction_ = true;
  bool suppressesincrementalrendering_ = false;
  bool hidden_ = false;
  bool disallowoverscroll_ = false;
};

// The position text that puts the toolbar at the top.
inline constexpr const char* kToolbarPositionTop = "top";

}  // namespace inappbrowser

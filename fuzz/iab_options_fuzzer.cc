// The in-app browser's option text, as the page passes it to "open".

#include <string>

#include "Plugins/InAppBrowser/in_app_browser_options.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::silenceApplicationLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzzsupport::text(data, size);
  const inappbrowser::InAppBrowserOptions options = inappbrowser::InAppBrowserOptions::parseOptions(text);
  // The toolbar's place follows the position text alone.
  const auto& position = options.toolbarposition();
  fuzzsupport::check(options.toolbarAtTop() == (position && *position == inappbrowser::kToolbarPositionTop),
                     "the toolbar's place does not follow its position text");
  // A text without "=" sets nothing.
  if (text.find('=') == std::string::npos) {
    const inappbrowser::InAppBrowserOptions defaults;
    fuzzsupport::check(options.location() == defaults.location() && options.toolbar() == defaults.toolbar() &&
                           options.toolbarposition() == defaults.toolbarposition() &&
                           options.closebuttoncaption() == defaults.closebuttoncaption() &&
                           options.hidden() == defaults.hidden(),
                       "a text without pairs changed the options");
  }
  return 0;
}

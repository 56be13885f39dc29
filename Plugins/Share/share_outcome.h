#pragma once

// What happens when a share ends: a toast tells the user, and a successful share is reported to the
// URL the page gave, with the platform's share-type code in the body of a link share's report.

#include <memory>
#include <optional>
#include <string>

#include "Plugins/Share/share_links.h"
#include "platform/share/share_state_handler.h"

namespace shareplugin {

class Shareplugin;

inline constexpr const char* kShareTypePlaceholder = "SHARE_TYPE";
inline constexpr const char* kShareFailedToast = "分享失败";

struct ShareOutcome {
  // A link share's codes; none for an image share, whose report body goes out unchanged.
  std::optional<ShareTypeCodes> codes;
  std::string reportURL;
  std::string reportBody;
};

// The share-state handler of one menu. It holds `plugin`, which shows the toasts on its web view and
// sends the reports.
share::ShareStateChangedHandler makeShareStateHandler(ShareOutcome outcome, std::shared_ptr<Shareplugin> plugin);

// The success toast of a platform; the empty text for any other number.
std::string successToastText(int platform);
// The code of a platform; the empty text for any other number.
std::string shareTypeCodeFor(const ShareTypeCodes& codes, int platform);
// `text` without tabs and Unicode space separators at either end; line breaks stay.
std::string trimmedOfWhitespaceSet(const std::string& text);

}  // namespace shareplugin

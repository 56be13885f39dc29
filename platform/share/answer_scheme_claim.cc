// The answer schemes become the application's on the desktop once the credentials are known.

#include <vector>

#include "platform/foundation/main_queue.h"
#include "platform/share/answer_scheme.h"
#include "platform/ui/application.h"
#include "platform/ui/face.h"

namespace share {

void claimAnswerSchemes(const std::map<int, FamilyConfiguration>& configurations) {
  std::vector<std::string> schemes;
  for (const auto& [family, configuration] : configurations) {
    if (std::optional<std::string> scheme = answerSchemeOf(family, configuration)) schemes.push_back(*scheme);
  }
  if (schemes.empty()) return;
  // The face belongs to the main thread.
  platform::dispatchAsyncMain([schemes = std::move(schemes)] {
    for (const std::string& scheme : schemes) platform::Face::current().urlOpener().claimScheme(scheme);
  });
}

}  // namespace share

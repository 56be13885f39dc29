// The application server's credentials reply, through the completion that registers the sharing
// library with it.

#include <memory>

#include "app/app_delegate.h"
#include "app/sharing_credentials.h"
#include "fuzz/fuzz_support.h"
#include "platform/share/share_library.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::silenceApplicationLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A delegate with nothing overridden, so the base class's own behaviour receives the reply.
  struct Delegate : app::AppDelegate {};
  // Made once per process and reused for every input.
  static const auto delegate = std::make_shared<Delegate>();
  static const app::SharingRegistrationSettings settings{"0123456789abc", "http://redirect.example"};
  platform::HTTPURLResponse response;
  // Every input gets a 200 status and no error (the nullopt), so only the reply's text differs
  // between runs.
  response.statusCode = 200;
  app::handleCredentialsReply(*delegate, settings, fuzzsupport::text(data, size), response, std::nullopt);
  // The sharing library's state is reset after each input, so one run's registration does not
  // carry into the next.
  share::ShareLibrary::resetForTesting();
  return 0;
}

#pragma once

// Links the platforms' client libraries into the sharing library. A family counts as linked once its
// connection succeeded; the sharing library then shares to it through that client library.

#include "platform/share/client_library.h"

namespace share {

class ShareConnector {
 public:
  // Each returns whether the family is linked afterwards. A missing or foreign class links nothing and
  // logs why.
  static bool connectWeChat(const ClientLibrary& apiClass);
  // QQ needs both its API class and its sign-in class.
  static bool connectQQ(const ClientLibrary& apiClass, const ClientLibrary& signInClass);
  static bool connectSinaWeibo(const ClientLibrary& mainClass);

 private:
  static bool link(int family, const char* familyName, bool classesFit, const char* need);
};

}  // namespace share

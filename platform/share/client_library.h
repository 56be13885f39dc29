#pragma once

// Descriptors of the platforms' client libraries that the connector links into the sharing library.
// Each stands for one entry class of a client library; the sharing library reaches the platform's own
// application through it.

#include <string_view>

namespace share {

struct ClientLibrary {
  std::string_view name;

  bool empty() const { return name.empty(); }
  bool operator==(const ClientLibrary&) const = default;
};

inline constexpr ClientLibrary kWeChatClient{"WeChatClient"};
inline constexpr ClientLibrary kQQApiClient{"QQApiClient"};
inline constexpr ClientLibrary kQQSignInClient{"QQSignInClient"};
inline constexpr ClientLibrary kWeiboClient{"WeiboClient"};

}  // namespace share

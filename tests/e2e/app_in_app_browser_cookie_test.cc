// The in-app browser's cookie options in the real application, seen from the server: the cookies that
// clearcache and clearsessioncache delete must already be gone from the browser's first request, not
// only from the page's document.cookie once it has loaded.

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/glib_ptr.h"
#include "tests/e2e/app_in_app_browser_fixture.h"

namespace e2e {
namespace {

// A loopback server on the test's main context that sets a session cookie and a lasting one at
// "/set", and notes the Cookie header of the first request of every other path. Cookies belong to
// the host, not the port, so it sees what the browser would send to any page of 127.0.0.1.
class IabCookieWitness {
 public:
  IabCookieWitness() : server_(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(server_.get(), nullptr, &IabCookieWitness::handle, this, nullptr);
    if (soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr)) {
      GSList* uris = soup_server_get_uris(server_.get());
      if (uris) port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
  }
  ~IabCookieWitness() { soup_server_disconnect(server_.get()); }
  IabCookieWitness(const IabCookieWitness&) = delete;
  IabCookieWitness& operator=(const IabCookieWitness&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The names of the cookies the first request of `path` carried, sorted; none when it never came.
  std::optional<std::vector<std::string>> cookiesOf(const std::string& path) const {
    const auto it = firstCookie_.find(path);
    if (it == firstCookie_.end()) return std::nullopt;
    std::vector<std::string> names;
    std::istringstream pairs(it->second);
    for (std::string pair; std::getline(pairs, pair, ';');) {
      pair.erase(0, pair.find_first_not_of(' '));
      if (!pair.empty()) names.push_back(pair.substr(0, pair.find('=')));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<IabCookieWitness*>(data);
    const std::string where = path;
    SoupMessageHeaders* response = soup_server_message_get_response_headers(message);
    if (where == "/set") {
      soup_message_headers_append(response, "Set-Cookie", "iabsession=1; Path=/");
      soup_message_headers_append(response, "Set-Cookie", "iablasting=1; Max-Age=3600; Path=/");
    } else {
      const char* cookie = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Cookie");
      self->firstCookie_.emplace(where, cookie ? cookie : "");
    }
    static constexpr char kPage[] = "<!DOCTYPE html><html><head><title>Witness</title></head><body>seen</body></html>";
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, kPage, sizeof kPage - 1);
  }

  platform::GObjectPtr<SoupServer> server_;
  int port_ = 0;
  std::map<std::string, std::string> firstCookie_;  // main thread only
};

using IabCookieNames = std::vector<std::string>;

TEST_F(InAppBrowserAppTest, TheServerSeesTheBrowsersFirstRequestWithoutTheClearedCookies) {
  IabCookieWitness witness;
  ASSERT_NE(witness.port(), 0);
  openAndWait("set", witness.url("/set"));
  call("", "close", json::array());
  ASSERT_TRUE(waitForEvent("set", "exit"));

  // Without an option both go out, so that the checks below can see them go.
  openAndWait("kept", witness.url("/kept"));
  EXPECT_EQ(witness.cookiesOf("/kept"), (IabCookieNames{"iablasting", "iabsession"}));
  call("", "close", json::array());
  ASSERT_TRUE(waitForEvent("kept", "exit"));

  // A new screen's first request.
  openAndWait("session", witness.url("/session"), "clearsessioncache=yes");
  EXPECT_EQ(witness.cookiesOf("/session"), (IabCookieNames{"iablasting"}));
  // The same screen, opened again.
  openAndWait("all", witness.url("/all"), "clearcache=yes");
  EXPECT_EQ(witness.cookiesOf("/all"), IabCookieNames{});
}

}  // namespace
}  // namespace e2e

// A file of the user's that only the user may read, in the real application: a page with the bridge
// cannot have it loaded in the in-app browser or in its own web view, however it asks, and so cannot
// read it back; the bundle's own pages still open.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/bundle.h"
#include "platform/foundation/local_file_access.h"
#include "tests/e2e/app_in_app_browser_fixture.h"
#include "tests/support/temp_directory.h"

namespace e2e {
namespace {

using nlohmann::json;

constexpr const char* kUsersOwnText = "the user's own words, 4f1c9e";

class InAppBrowserLocalFileTest : public InAppBrowserAppTest {
 protected:
  void SetUp() override {
    InAppBrowserAppTest::SetUp();
    ASSERT_TRUE(home.ok());
    secret = home.write("secret.txt", kUsersOwnText);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    secretURL = "file://" + secret.string();
  }
  // What the browser's page shows, as text; empty while it has no document.
  std::string browserText() {
    return e2e::evaluate(browserView(), "document.documentElement ? document.documentElement.innerText : ''")
        .value_or("");
  }
  void expectRefusedLoad(const std::string& key) {
    ASSERT_TRUE(waitForEvent(key, "loaderror")) << answers(key).dump();
    for (const json& answer : answers(key)) {
      const json& message = answer["message"];
      EXPECT_FALSE(message.is_object() && (message["type"] == "loadstart" || message["type"] == "loadstop"))
          << answers(key).dump();
      if (message.is_object() && message["type"] == "loaderror") {
        EXPECT_EQ(message["code"], platform::kURLErrorNoPermissionsToReadFile);
      }
    }
    EXPECT_EQ(browserText().find(kUsersOwnText), std::string::npos);
  }

  testsupport::TempDirectory home{"iab-local-file"};
  std::filesystem::path secret;
  std::string secretURL;
};

TEST_F(InAppBrowserLocalFileTest, AFileOutsideTheBundleIsNeverLoadedWhereThePageCouldReadIt) {
  // Straight into the browser, and by a path that starts inside the bundle and leaves it.
  const std::string www = "file://" + (platform::Bundle::main().resourcePath() / "www").string();
  const std::string escape = www + "/../../../../../../../.." + secret.string();
  for (const std::string& url : {secretURL, escape}) {
    SCOPED_TRACE(url);
    const std::string key = "blank " + url;
    call(key, "open", {url, "_blank"});
    expectRefusedLoad(key);
    call("", "close", json::array());
    ASSERT_TRUE(waitForEvent(key, "exit"));
  }

  // "_self" does not replace the application's page with it.
  const auto before = evaluate("location.href");
  call("self", "open", {secretURL, "_self"});
  expectRefusedLoad("self");
  EXPECT_EQ(evaluate("location.href"), before);
  call("", "close", json::array());
  ASSERT_TRUE(waitForEvent("self", "exit"));
}

TEST_F(InAppBrowserLocalFileTest, ABundlePageInTheBrowserCannotNavigateToTheFile) {
  openAndWait("bundle", "file://" + (platform::Bundle::main().resourcePath() / "www" / "index.html").string());
  const std::size_t before = answers("bundle").size();
  call("", "injectScriptCode", {"location.href = " + json(secretURL).dump()});
  ASSERT_TRUE(waitForEvent("bundle", "loaderror")) << answers("bundle").dump();
  EXPECT_GT(answers("bundle").size(), before);
  EXPECT_EQ(browserText().find(kUsersOwnText), std::string::npos);
  // The browser's page is still the bundle's own.
  EXPECT_EQ(e2e::evaluate(browserView(), "location.protocol + (location.pathname.endsWith('/www/index.html'))"),
            "file:true");
}

}  // namespace
}  // namespace e2e

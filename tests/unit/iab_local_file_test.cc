// Local files and the in-app browser: a page that has the bridge may open the bundle's own files in
// the browser or in "_self", but no other local file, however its URL spells the way out of the
// bundle (a "..", an escape, a symbolic link); such a load fails as a load does, with its loaderror.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/local_file_access.h"
#include "iab_test_support.h"

namespace {

using nlohmann::json;

// The test bundle's directory with a file of the user's beside it, and links from the bundle to it.
class LocalFileBrowserTest : public iabtest::BrowserTest {
 protected:
  void SetUp() override {
    iabtest::BrowserTest::SetUp();
    root = bundle.bundlePath().parent_path();
    secret = root / "secret.txt";
    shelltest::TempBundle::write(secret, "the user's own");
    std::filesystem::permissions(secret, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    shelltest::TempBundle::write(root / "bundle-twin" / "page.html", "<p>beside the bundle</p>");
    std::filesystem::create_symlink(secret, bundle.wwwPath() / "link.txt");
    std::filesystem::create_directory_symlink(root, bundle.wwwPath() / "up");
  }
  std::string fileURL(const std::filesystem::path& path) { return "file://" + path.string(); }

  std::filesystem::path root;
  std::filesystem::path secret;
};

TEST_F(LocalFileBrowserTest, OnlyFileURLsThatResolveInsideTheBundleAreLocalFilesItMayLoad) {
  const std::string www = fileURL(bundle.wwwPath());
  const struct {
    std::string url;
    bool outside;
  } cases[] = {
      {www + "/index.html", false},
      {www + "/index.html?q=1#top", false},
      {"file://localhost" + bundle.wwwPath().string() + "/index.html", false},
      {www + "/not-there-yet.html", false},
      {www + "/sub/../index.html", false},
      {fileURL(bundle.bundlePath()), false},
      {"https://example.com/a.html", false},
      {"about:blank", false},
      {fileURL(secret), true},
      {"file:///etc/passwd", true},
      {www + "/../../secret.txt", true},
      {www + "/%2e%2e/%2E%2E/secret.txt", true},
      {www + "/..%2F..%2Fsecret.txt", true},
      {www + "/not-there/../../../secret.txt", true},
      {www + "/link.txt", true},
      {www + "/up/secret.txt", true},
      {www + "/not-there/../up/secret.txt", true},
      {fileURL(root / "bundle-twin" / "page.html"), true},
      {"file://elsewhere.example" + bundle.wwwPath().string() + "/index.html", true},
      {www + "/index%00.html", true},
  };
  for (const auto& c : cases) {
    const auto url = platform::URL::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(platform::isLocalFileOutsideBundle(*url), c.outside) << c.url;
  }
}

TEST_F(LocalFileBrowserTest, AFileOutsideTheBundleEndsAsALoadErrorInEveryTargetThatWouldShowIt) {
  const std::string outsideURLs[] = {fileURL(secret), fileURL(bundle.wwwPath()) + "/../../secret.txt",
                                     fileURL(bundle.wwwPath()) + "/link.txt"};
  for (const std::string target : {"_blank", "_self"}) {
    for (const std::string& outside : outsideURLs) {
      SCOPED_TRACE(target + " " + outside);
      const std::size_t mainLoads = mainEngine->loadedRequests().size();
      platform::LogCapture log;
      run("open", {outside, target});
      ASSERT_EQ(answers().size(), 1u);  // the open's own answer
      // Neither web view loads it: the main one is never asked, the browser's refuses it.
      EXPECT_EQ(mainEngine->loadedRequests().size(), mainLoads);
      ASSERT_NE(browserEngine(), nullptr);
      // As resolved against the application's page: its dot segments are gone, its link is not.
      const platform::URLRequest request = browserEngine()->loadedRequests().back();
      EXPECT_FALSE(browserEngine()->playNavigation(request));
      platform::runMainUntilIdle();
      const std::vector<iabtest::Answer> events = answers();
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].status, 9);
      EXPECT_EQ(events[0].message, (json{{"type", "loaderror"},
                                         {"url", request.url.absoluteString()},
                                         {"code", platform::kURLErrorNoPermissionsToReadFile},
                                         {"message", "a local file outside the application's bundle is not loaded"}}));
      EXPECT_EQ(log.lines(), std::vector<std::string>{"webView:didFailLoadWithError - -1102: a local file outside the "
                                                      "application's bundle is not loaded"});
      run("close", json::array());
      answers();
    }
  }
}

TEST_F(LocalFileBrowserTest, TheBrowsersOwnPageCannotLeadItOutOfTheBundle) {
  const std::string page = fileURL(bundle.wwwPath() / "index.html");
  run("open", {page, "_blank"});
  platform::TestWebEngine& engine = *browserEngine();
  EXPECT_TRUE(engine.playNavigation(engine.loadedRequests().back()));
  engine.playStart();
  engine.playFinish();
  platform::runMainUntilIdle();
  answers();

  platform::LogCapture log;
  // A frame of the bundle's page is refused quietly but for one line; the page itself fails its load.
  EXPECT_FALSE(engine.playNavigation(iabtest::frameRequest(fileURL(secret), page)));
  EXPECT_TRUE(answers().empty());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("InAppBrowser: a frame's load of file://")) << log.lines()[0];

  EXPECT_FALSE(engine.playNavigation(platform::URLRequest(iabtest::url(fileURL(secret))), platform::NavigationType::LinkClicked));
  platform::runMainUntilIdle();
  const std::vector<iabtest::Answer> events = answers();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message.value("type", ""), "loaderror");
  // The bundle's own pages still load.
  EXPECT_TRUE(engine.playNavigation(platform::URLRequest(iabtest::url(fileURL(bundle.wwwPath() / "index.html")))));
}

}  // namespace

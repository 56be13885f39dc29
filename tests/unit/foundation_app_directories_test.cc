// The data and cache directories belong to the user alone, and one that someone else controls is
// refused.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation_test_support.h"
#include "platform/analytics/event_store.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/cookie_store.h"

using platform::AppDirectories;

namespace {

// Keeps the setuid, setgid and sticky bits along with the permissions, so 01777 is not the same as
// 0777. It returns 0 when stat fails, so a path that is missing can never match 0700.
mode_t modeOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

class AppDirectoriesTest : public testing::Test {
 protected:
  void TearDown() override { AppDirectories::reset(); }
  foundation_test::TempDirectory temp;
};

// prepare returns nullopt on success. It creates the missing parent "new" as well as the root,
// data and cache directories, each with mode 0700. The databases that the cookie store and event
// store then create inside data get mode 0600.
TEST_F(AppDirectoriesTest, FreshDirectoriesAndTheApplicationsFilesAreTheUsersAlone) {
  const auto root = temp.path() / "new" / "root";
  AppDirectories::setRoot(root);
  EXPECT_EQ(AppDirectories::prepare(), std::nullopt);
  for (const auto& directory : {temp.path() / "new", root, root / "data", root / "cache"}) {
    EXPECT_EQ(modeOf(directory), 0700u) << directory;
  }

  platform::CookieStore::shared().reopen();
  const analytics::EventStore store(AppDirectories::dataDirectory() / "analytics.sqlite");
  EXPECT_TRUE(store.isOpen());
  EXPECT_EQ(modeOf(root / "data" / "cookies.sqlite"), 0600u);
  EXPECT_EQ(modeOf(root / "data" / "analytics.sqlite"), 0600u);
}

// Directories that the user already owns, with mode 0755, are narrowed to 0700 rather than
// refused. Only write access by the group or by others leads to a refusal.
TEST_F(AppDirectoriesTest, AnExistingDirectoryOfTheUsersIsNarrowed) {
  std::filesystem::create_directories(temp.path() / "data");
  ::chmod(temp.path().c_str(), 0755);
  ::chmod((temp.path() / "data").c_str(), 0755);
  AppDirectories::setRoot(temp.path());
  EXPECT_EQ(AppDirectories::prepare(), std::nullopt);
  EXPECT_EQ(modeOf(temp.path()), 0700u);
  EXPECT_EQ(modeOf(temp.path() / "data"), 0700u);
}

// The message prints the mode as four octal digits, 0777 as "0777" and 01777 as "1777", and the
// sticky bit does not make a world-writable root acceptable. Each directory is set back to 0700
// after its case, so that the next case fails only for its own directory.
TEST_F(AppDirectoriesTest, ADirectoryThatOthersCanWriteIsRefused) {
  const std::string root = temp.path().string();
  const struct {
    const char* what;
    std::string directory;  // made with `mode` before the check
    mode_t mode;
    std::string message;
  } cases[] = {
      {"the root, writable by all", root, 0777,
       "the data directory " + root + " can be written by other users (mode 0777); remove their write "
       "permission (chmod go-w " + root + ") or start with --data-dir set to a directory of your own"},
      {"the root, writable by all but sticky", root, 01777,
       "the data directory " + root + " can be written by other users (mode 1777); remove their write "
       "permission (chmod go-w " + root + ") or start with --data-dir set to a directory of your own"},
      {"the cache, writable by the group", root + "/cache", 0770,
       "the cache directory " + root + "/cache can be written by other users (mode 0770); remove their "
       "write permission (chmod go-w " + root + "/cache) or start with --data-dir set to a directory of your own"},
  };
  AppDirectories::setRoot(temp.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(c.directory);
    ::chmod(c.directory.c_str(), c.mode);
    EXPECT_EQ(AppDirectories::prepare(), c.message);
    ::chmod(c.directory.c_str(), 0700);
  }

  // Something else where the data directory should be.
  std::filesystem::remove_all(temp.path() / "data");
  temp.write("data", "not a directory");
  EXPECT_EQ(AppDirectories::prepare(), "the data directory " + root +
                                           "/data is not a directory; start with --data-dir set to a directory "
                                           "of your own");
}

TEST_F(AppDirectoriesTest, ADirectoryOfAnotherUserIsRefused) {
  // Only root can chown a directory to another uid, so the test is skipped for any other user.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a directory to another user";
  const auto data = temp.path() / "data";
  std::filesystem::create_directories(data);
  ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
  AppDirectories::setRoot(temp.path());
  EXPECT_EQ(AppDirectories::prepare(), "the data directory " + data.string() +
                                           " is owned by another user (uid 65534); start with --data-dir set "
                                           "to a directory of your own");
}

}  // namespace

// The entry of the GTK tests: the test thread is the main thread; GTK and the face start only when
// tests run (listing them needs no display), each in a private application directory.

#include <filesystem>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/foundation/app_directories.h"
#include "platform/foundation/main_queue.h"
#include "platform/gtk/gtk_face.h"
#include "tests/e2e/descendant_processes.h"

namespace {

class GtkEnvironment : public testing::Environment {
 public:
  explicit GtkEnvironment(std::filesystem::path root) : root_(std::move(root)) {}
  void SetUp() override {
    platform::AppDirectories::setRoot(root_);
    ASSERT_TRUE(platform::gtk::installFace(nullptr, nullptr)) << "no display: run under xvfb-run";
  }

 private:
  std::filesystem::path root_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  gchar* dir = g_dir_make_tmp("gtk-tests-XXXXXX", nullptr);
  if (!dir) return 1;
  const std::filesystem::path root = dir;
  g_free(dir);
  // WebKit's helper processes write website data into the directory until they have ended, so it is
  // removed only after them.
  return e2e::runThenRemove(root, [&root] {
    platform::adoptMainThread();
    testing::AddGlobalTestEnvironment(new GtkEnvironment(root));
    return RUN_ALL_TESTS();
  });
}

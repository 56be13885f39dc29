// The entry of the GTK tests: the test thread is the main thread; GTK and the face start only when
// tests run (listing them needs no display), each in a private application directory.

#include <filesystem>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/foundation/app_directories.h"
#include "platform/foundation/main_queue.h"
#include "platform/gtk/gtk_face.h"

namespace {

class GtkEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("gtk-tests-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_free(dir);
    platform::AppDirectories::setRoot(root_);
    ASSERT_TRUE(platform::gtk::installFace(nullptr, nullptr)) << "no display: run under xvfb-run";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace

int main(int argc, char** argv) {
  platform::adoptMainThread();
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new GtkEnvironment);
  return RUN_ALL_TESTS();
}

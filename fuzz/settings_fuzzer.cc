// The bundle's settings.json, read as the application reads it at start, then looked up.

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/settings.h"

namespace {

// The bundle directory, made once per process; each input is written into it as settings.json.
std::filesystem::path bundle;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::silenceApplicationLog();
  // The process id in the name keeps parallel fuzzing processes from writing the same file.
  bundle = std::filesystem::temp_directory_path() / ("settings-fuzzer-" + std::to_string(::getpid()));
  std::filesystem::create_directories(bundle);
  platform::Bundle::setMainBundlePath(bundle);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The temporary stream is truncated, written and closed at the end of this statement, so load
  // sees the whole input.
  std::ofstream(bundle / "settings.json", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  platform::Settings settings;
  settings.load();
  // Two known keys, an unknown one and the empty key are each read as text and as a number with 0
  // as the default.
  for (const char* key : {platform::kSettingAppServerURL, platform::kSettingScreenWidth, "a", ""}) {
    settings.string(key);
    settings.number(key, 0);
  }
  return 0;
}

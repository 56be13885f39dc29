/*
 * Tests parseCommandLine, which yields either options or a non-empty error: one full set of flags
 * plus a trailing URL, and a range of inputs it rejects.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

using app::parseCommandLine;

TEST(CommandLine, ReadsEveryOption) {
  const auto result = parseCommandLine({"--bundle", "/b", "--data-dir", "/d", "--server", "http://127.0.0.1:9",
                                        "--screenshot", "/s.png", "--exit-after", "2.5", "hybridapp://x"});
  ASSERT_TRUE(result.options) << result.error;
  EXPECT_EQ(result.options->bundle, "/b");
  EXPECT_EQ(result.options->dataDir, "/d");
  EXPECT_EQ(result.options->server, "http://127.0.0.1:9");
  EXPECT_EQ(result.options->screenshot, "/s.png");
  EXPECT_EQ(result.options->exitAfterSeconds, 2.5);
  EXPECT_EQ(result.options->openURL, "hybridapp://x");
}

TEST(CommandLine, RejectsWhatItCannotUse) {
  // Rejected: a flag with no value, an exit delay that is non-numeric, negative, NaN or huge, an
  // unknown flag, and a second URL.
  const std::vector<std::vector<std::string>> cases = {
      {"--bundle"}, {"--exit-after", "soon"}, {"--exit-after", "-1"}, {"--exit-after", "nan"}, {"--exit-after", "1e300"},
      {"--frobnicate"}, {"a://1", "b://2"},
  };
  for (const auto& args : cases) {
    const auto result = parseCommandLine(args);
    EXPECT_FALSE(result.options) << args[0];
    EXPECT_FALSE(result.error.empty()) << args[0];
  }
}

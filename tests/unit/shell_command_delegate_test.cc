/*
 * Exercises CommandDelegateImpl as the shell's controller exposes it. It covers callback id
 * validation, the callback scripts sendPluginResult evaluates in the test web engine, delivery
 * from another thread through the main queue, resource lookup confined to the www folder, and
 * lookups forwarded to the controller. The fixture builds on shelltest::LoadedShell and counts the
 * scripts already evaluated, so each test sees only the scripts its own calls produce.
 */
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/shell/command_delegate_impl.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/ui/test_web_engine.h"
#include "shell_test_support.h"

using namespace shell;
using nlohmann::json;

namespace {

class ShellCommandDelegate : public shelltest::LoadedShell {
 protected:
  void SetUp() override {
    LoadedShell::SetUp();
    // Scripts evaluated while the shell loaded are counted here so that newScripts() can skip
    // them.
    scriptsBefore = engine->evaluatedScripts().size();
  }
  std::vector<std::string> newScripts() const {
    const auto& all = engine->evaluatedScripts();
    // Returns the slice from the saved count to the end; the count is converted to a signed offset
    // for the iterator arithmetic.
    return {all.begin() + static_cast<long>(scriptsBefore), all.end()};
  }

  std::size_t scriptsBefore = 0;
};

TEST(ShellCallbackId, OnlyShortIdentifiersOfSafeCharactersAreAccepted) {
  const struct {
    std::string id;
    bool valid;
  } cases[] = {
      {"InAppBrowser7", true},
      {"a.b_c-d", true},
      {std::string(100, 'x'), true},
      {std::string(101, 'x'), false},
      {"", false},
      {"a b", false},
      {"a\"b", false},
      {"a');alert(1);//", false},
      {"a/b", false},
      {"\xC3\xA4", false},
      {std::string("a\0b", 3), false},
  };
  // As the rows show, accepted ids are 1 to 100 characters of letters, digits, dot, underscore and
  // hyphen. 101 characters, empty text, spaces, quotes, slashes, a non-ASCII letter or an embedded
  // NUL all fail.
  for (const auto& c : cases) EXPECT_EQ(CommandDelegateImpl::isValidCallbackId(c.id), c.valid) << c.id;
}

TEST_F(ShellCommandDelegate, DropsBadIdentifiersAndLogsOnlyTheMalformedOnes) {
  platform::LogCapture capture;
  auto ok = BridgeResult::resultWithStatus(CommandStatus::Ok);
  // "INVALID" is dropped with no script and no log line, while each malformed id below logs one
  // line.
  controller->commandDelegate()->sendPluginResult(ok, "INVALID");
  EXPECT_TRUE(newScripts().empty());
  EXPECT_TRUE(capture.lines().empty());

  controller->commandDelegate()->sendPluginResult(ok, std::string(101, 'x'));
  controller->commandDelegate()->sendPluginResult(ok, "x');evil();//");
  EXPECT_TRUE(newScripts().empty());
  EXPECT_EQ(capture.lines().size(), 2u);

  // Exactly 100 characters is still within the limit, so this call produces one script with the id
  // as its first callback argument.
  controller->commandDelegate()->sendPluginResult(ok, std::string(100, 'x'));
  ASSERT_EQ(newScripts().size(), 1u);
  EXPECT_EQ(shelltest::callbackArguments(newScripts()[0])[0], std::string(100, 'x'));
}

TEST_F(ShellCommandDelegate, ScriptsCarryPageDataOnlyAsJSONLiterals) {
  const std::string hostile = "he said \"hi\" </script><script>alert('x')</script> \u2028 line \u2029 end \\";
  // The text sits both inside an object and inside an array, so escaping is checked at more than
  // one depth.
  auto result = BridgeResult::resultWithStatusMessageAsDictionary(CommandStatus::Error,
                                                                  {{"text", hostile}, {"list", {1, hostile}}});
  result.setKeepCallback(true);
  controller->commandDelegate()->sendPluginResult(result, "Svc-1.a_b");
  ASSERT_EQ(newScripts().size(), 1u);
  const std::string script = newScripts()[0];
  // The whole evaluated script, not only the message literal, must hold no "</" and no raw U+2028
  // or U+2029.
  EXPECT_EQ(script.find("</"), std::string::npos);
  EXPECT_EQ(script.find("\u2028"), std::string::npos);
  EXPECT_EQ(script.find("\u2029"), std::string::npos);

  const json args = shelltest::callbackArguments(script);
  ASSERT_TRUE(args.is_array()) << script;
  // Callback arguments are id, status, message and keepCallback, in that order;
  // CommandStatus::Error arrives as 9.
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], "Svc-1.a_b");
  EXPECT_EQ(args[1], 9);
  // The message travels as a literal value, which the page takes as it is.
  EXPECT_EQ(args[2], result.message());
  EXPECT_EQ(args[3], true);

  // With no message and keepCallback unset, the last two arguments default to null and false.
  controller->commandDelegate()->sendPluginResult(BridgeResult::resultWithStatus(CommandStatus::NoResult), "Svc2");
  const json plain = shelltest::callbackArguments(newScripts().back());
  EXPECT_EQ(plain, json::parse(R"(["Svc2", 0, null, false])"));
}

TEST_F(ShellCommandDelegate, EvalJsFromAnotherThreadRunsOnTheMainQueue) {
  // The worker only posts the script, so nothing is evaluated until the main queue runs after the
  // join.
  std::thread([&] {
    controller->commandDelegate()->sendPluginResult(BridgeResult::resultWithStatusMessageAsInt(CommandStatus::Ok, 5),
                                                    "Worker1");
  }).join();
  EXPECT_TRUE(newScripts().empty());
  platform::runMainUntilIdle();
  ASSERT_EQ(newScripts().size(), 1u);
  EXPECT_EQ(shelltest::callbackArguments(newScripts()[0])[2], 5);
}

TEST_F(ShellCommandDelegate, ResourcesAreFoundOnlyInsideWww) {
  // Sets up a file inside www, one beside www, and a symbolic link inside www that points at the
  // outside file.
  shelltest::TempBundle::write(bundle.wwwPath() / "js" / "app.js", "1;");
  shelltest::TempBundle::write(bundle.bundlePath() / "secret.txt", "s");
  std::filesystem::create_symlink(bundle.bundlePath() / "secret.txt", bundle.wwwPath() / "link.txt");
  auto delegate = controller->commandDelegate();
  auto found = delegate->pathForResource("js/app.js");
  ASSERT_TRUE(found);
  EXPECT_TRUE(std::filesystem::equivalent(*found, bundle.wwwPath() / "js" / "app.js"));
  // Each of these must be refused: parent-directory escapes, a link whose target lies outside www,
  // an absolute path, a missing file, the empty path and a directory.
  for (const char* outside : {"../secret.txt", "js/../../secret.txt", "link.txt", "/etc/passwd", "missing.js", "", "js"}) {
    EXPECT_FALSE(delegate->pathForResource(outside)) << outside;
  }
}

TEST_F(ShellCommandDelegate, ReachesTheShellThroughItsLookUps) {
  auto delegate = controller->commandDelegate();
  // Service names are matched without regard to case here, since "Rec" and "rec" give the same
  // instance.
  EXPECT_EQ(delegate->getCommandInstance("Rec"), controller->getCommandInstance("rec"));
  EXPECT_EQ(delegate->getCommandInstance("Unknown"), nullptr);
  EXPECT_EQ(delegate->userAgent(), UserAgentUtil::originalUserAgent());
  EXPECT_TRUE(delegate->URLIsWhitelisted(*platform::URL::parse("file:///x/index.html")));
  EXPECT_FALSE(delegate->URLIsWhitelisted(*platform::URL::parse("https://example.com/")));

  // Once the controller is gone the delegate answers nothing and evaluates nothing.
  auto kept = delegate;
  // kept still holds the delegate after the controller is released, so the calls below reach a
  // delegate whose controller is gone.
  controller.reset();
  EXPECT_EQ(kept->getCommandInstance("Rec"), nullptr);
  EXPECT_NO_THROW(kept->evalJs("1;"));
}

}  // namespace

/*
 * Checks UserAgentUtil's static user-agent lock, which hands out nonzero tokens, grants at once
 * when free and otherwise queues callers. Each waiter's callback runs inside the release that
 * frees the lock, in arrival order. Only the current holder's token may change the agent, which is
 * pushed to every attached web view still alive. The state is static and outlives tests, so the
 * fixture resets it before and after each one.
 */
#include <gtest/gtest.h>

#include "platform/shell/user_agent_util.h"
#include "platform/ui/test_web_engine.h"
#include "platform/ui/web_view.h"

using namespace shell;

namespace {

class ShellUserAgentUtil : public testing::Test {
 protected:
  void SetUp() override { UserAgentUtil::resetForTesting(); }
  void TearDown() override { UserAgentUtil::resetForTesting(); }
};

TEST_F(ShellUserAgentUtil, AFreeLockIsGrantedBeforeAcquireReturns) {
  long token = 0;
  // The lock is free after the reset, so the callback runs synchronously and writes the token
  // before acquireLock returns.
  UserAgentUtil::acquireLock([&](long t) { token = t; });
  EXPECT_NE(token, 0);
  EXPECT_EQ(UserAgentUtil::holderToken(), token);
  // The field's address is passed so the release can zero it; releasing again with the zeroed
  // field, or with nullptr, is expected to do nothing.
  UserAgentUtil::releaseLock(&token);
  EXPECT_EQ(token, 0);
  EXPECT_EQ(UserAgentUtil::holderToken(), 0);
  // A field that holds nothing releases nothing.
  UserAgentUtil::releaseLock(&token);
  UserAgentUtil::releaseLock(nullptr);
}

TEST_F(ShellUserAgentUtil, WaitersAreGrantedFirstInFirstOutInsideTheRelease) {
  long first = 0, second = 0, third = 0;
  std::vector<std::string> order;
  UserAgentUtil::acquireLock([&](long t) { first = t; order.push_back("first"); });
  UserAgentUtil::acquireLock([&](long t) { second = t; order.push_back("second"); });
  UserAgentUtil::acquireLock([&](long t) { third = t; order.push_back("third"); });
  // Only the first request is granted; the other two callbacks wait in the order they asked.
  EXPECT_EQ(order, (std::vector<std::string>{"first"}));

  // The release hands the lock straight to the next waiter, running its callback before
  // releaseLock returns.
  UserAgentUtil::releaseLock(&first);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_NE(second, 0);
  EXPECT_EQ(UserAgentUtil::holderToken(), second);

  // A token that does not hold the lock changes nothing.
  long stale = second + 100;
  // The token is not the holder's: a holder of 7 gives 107 here, so the release is ignored and
  // third stays queued.
  UserAgentUtil::releaseLock(&stale);
  EXPECT_EQ(UserAgentUtil::holderToken(), second);
  EXPECT_EQ(third, 0);

  UserAgentUtil::releaseLock(&second);
  EXPECT_NE(third, 0);
  // Each grant gets a new token, so the third holder does not reuse the first one's value.
  EXPECT_NE(third, first);
  UserAgentUtil::releaseLock(&third);
  EXPECT_EQ(UserAgentUtil::holderToken(), 0);
}

TEST_F(ShellUserAgentUtil, AnOwnerThatAsksAgainFromItsGrantKeepsItsNewToken) {
  long field = 0;
  UserAgentUtil::acquireLock([&](long t) { field = t; });
  long other = 0;
  // The next waiter writes the same field the release clears: the release must not wipe it afterwards.
  UserAgentUtil::acquireLock([&](long t) { other = t; field = t; });
  // The waiter's grant runs during this release and writes field; the field must be zeroed before
  // the grant, or the new token would be wiped.
  UserAgentUtil::releaseLock(&field);
  EXPECT_NE(field, 0);
  EXPECT_EQ(field, other);
  EXPECT_EQ(UserAgentUtil::holderToken(), field);
}

TEST_F(ShellUserAgentUtil, OnlyTheHolderSetsTheAgentOfEveryAttachedWebView) {
  platform::ScopedTestWebEngine engines;
  auto first = platform::WebView::create({});
  // An empty page is loaded only so the engine exists and can be found later.
  first->loadHTMLString("", std::nullopt);  // makes its engine
  UserAgentUtil::attachWebView(first);

  long token = 0;
  UserAgentUtil::acquireLock([&](long t) { token = t; });
  // Token 0 and a token other than the holder's are both refused, so no agent is stored and the
  // view keeps its empty one.
  UserAgentUtil::setUserAgent("Agent/1", 0);
  UserAgentUtil::setUserAgent("Agent/1", token + 1);
  EXPECT_FALSE(UserAgentUtil::userAgent());
  EXPECT_EQ(first->userAgent(), "");

  UserAgentUtil::setUserAgent("Agent/2", token);
  EXPECT_EQ(UserAgentUtil::userAgent(), "Agent/2");
  EXPECT_EQ(first->userAgent(), "Agent/2");
  EXPECT_EQ(engines->engineOf(*first)->userAgent(), "Agent/2");

  // A web view attached later takes the current agent; one that is gone is skipped.
  auto second = platform::WebView::create({});
  // second has loaded nothing, yet attaching it still gives it the current agent.
  UserAgentUtil::attachWebView(second);
  EXPECT_EQ(second->userAgent(), "Agent/2");
  first.reset();
  UserAgentUtil::setUserAgent("Agent/3", token);
  EXPECT_EQ(second->userAgent(), "Agent/3");
  UserAgentUtil::releaseLock(&token);
  // Setting agents leaves the original agent at kDefaultUserAgent.
  EXPECT_EQ(UserAgentUtil::originalUserAgent(), kDefaultUserAgent);
}

}  // namespace

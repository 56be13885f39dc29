/*
 * Drives the shared cookie store through real requests to a loopback server. The server's /cookie
 * route sends Set-Cookie headers that land in the store, and later /echo requests carry the
 * cookies back, where the server records them. Each test gets a fresh temporary app root and a
 * reopened store with the accept policy set to Always, because the store is process-wide and would
 * otherwise carry cookies and policy from one test into the next. Other tests cover deleting
 * cookies, the accept policy and its observer, persistence across a reopen, and refusing cookies
 * that lack a name or a domain.
 */
#include <gtest/gtest.h>

#include "foundation_test_support.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/cookie_store.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/url_session.h"

using namespace platform;
using foundation_test::Eventually;
using foundation_test::LoopbackServer;

namespace {

class CookieStoreTest : public testing::Test {
 protected:
  // The root must be set before reopen() so the store loads from the new empty directory.
  void SetUp() override {
    AppDirectories::setRoot(root_.path());
    store().reopen();
    store().setCookieAcceptPolicy(CookieAcceptPolicy::Always);
    // sid has no expiry, so it is session-only; keep has Max-Age=3600, so it is persistent.
    server_.route("/cookie", {200, "", {{"Set-Cookie", "sid=abc; Path=/"}, {"Set-Cookie", "keep=1; Path=/; Max-Age=3600"}}});
    server_.route("/echo", {200, ""});
  }
  // The observer is cleared before the main queue is drained, so a later test never calls a lambda
  // that captures this test's locals; the policy is reset because tests change it on the shared
  // store.
  void TearDown() override {
    store().setChangeObserver(nullptr);
    runMainUntilIdle();
    store().setCookieAcceptPolicy(CookieAcceptPolicy::Always);
    AppDirectories::reset();
  }

  static CookieStore& store() { return CookieStore::shared(); }

  // Blocks until the completion runs. A non-empty mainDocument becomes the request's main document
  // URL, which the OnlyFromMainDocumentDomain policy compares with the request's host. A failed
  // ASSERT returns only from this helper, not from the calling test.
  void fetch(const std::string& path, const std::string& mainDocument = "") {
    URLRequest r(*URL::parse(server_.url(path)));
    if (!mainDocument.empty()) r.mainDocumentURL = *URL::parse(mainDocument);
    // Shared with the completion, which may still run after a failed wait has returned.
    auto done = std::make_shared<Eventually<bool>>();
    session_.dataTask(r, [done](auto, auto, auto) { done->set(true); });
    ASSERT_TRUE(done->wait());
  }

  // Linear scan that returns a copy of the first cookie with that name, or nullopt if there is
  // none.
  std::optional<Cookie> find(const std::string& name) const {
    for (const Cookie& c : store().cookies()) {
      if (c.name == name) return c;
    }
    return std::nullopt;
  }

  foundation_test::TempDirectory root_;
  LoopbackServer server_;
  URLSession session_;
};


TEST_F(CookieStoreTest, CookiesFromTheServerLandInTheStore) {
  bool changed = false;
  store().setChangeObserver([&] {
    EXPECT_TRUE(isMainThread());
    changed = true;
  });
  fetch("/cookie");
  const auto sid = find("sid");
  ASSERT_TRUE(sid);
  EXPECT_EQ(sid->value, "abc");
  // The domain is the host the request went to, because the header gave no Domain attribute.
  EXPECT_EQ(sid->domain, "127.0.0.1");
  EXPECT_EQ(sid->path, "/");
  EXPECT_TRUE(sid->isSessionOnly());
  const auto keep = find("keep");
  ASSERT_TRUE(keep);
  EXPECT_FALSE(keep->isSessionOnly());
  // Compared with 59 minutes rather than 60 to leave room for the time the request took.
  EXPECT_GT(*keep->expiresDate, std::chrono::system_clock::now() + std::chrono::minutes(59));
  // The observer runs on the main thread, so the main queue is pumped until it has run or two
  // seconds pass.
  EXPECT_TRUE(runMainUntil([&] { return changed; }, std::chrono::seconds(2)));

  // The next request carries them back.
  fetch("/echo");
  // requests().back() is the /echo request. The checks look for substrings, so the order of the
  // cookies in the header does not matter.
  const std::string sent = server_.requests().back().cookie;
  EXPECT_NE(sent.find("sid=abc"), std::string::npos) << sent;
  EXPECT_NE(sent.find("keep=1"), std::string::npos) << sent;
}

TEST_F(CookieStoreTest, DeleteRemovesOnlyThatCookie) {
  fetch("/cookie");
  store().deleteCookie(*find("sid"));
  EXPECT_FALSE(find("sid"));
  EXPECT_TRUE(find("keep"));
  fetch("/echo");
  // Exact equality shows that sid is no longer sent, not only that keep is.
  EXPECT_EQ(server_.requests().back().cookie, "keep=1");
}

TEST_F(CookieStoreTest, AcceptPolicyDecidesWhichCookiesAreKept) {
  struct Case {
    CookieAcceptPolicy policy;
    std::string mainDocument;  // "" for the request's own URL
    bool kept;
  };
  const std::vector<Case> cases = {
      {CookieAcceptPolicy::Always, "", true},
      {CookieAcceptPolicy::Always, "http://other.example/", true},
      {CookieAcceptPolicy::Never, "", false},
      {CookieAcceptPolicy::OnlyFromMainDocumentDomain, "", true},
      {CookieAcceptPolicy::OnlyFromMainDocumentDomain, "http://other.example/", false},
  };
  for (const Case& c : cases) {
    // The store is emptied on every round, so a cookie kept by an earlier case cannot make a later
    // refusal look like acceptance.
    for (const Cookie& cookie : store().cookies()) store().deleteCookie(cookie);
    store().setCookieAcceptPolicy(c.policy);
    EXPECT_EQ(store().cookieAcceptPolicy(), c.policy);
    // The request goes to 127.0.0.1. With other.example as the main document, the domains differ,
    // which is the one case OnlyFromMainDocumentDomain refuses.
    fetch("/cookie", c.mainDocument);
    EXPECT_EQ(find("sid").has_value(), c.kept) << static_cast<int>(c.policy) << " " << c.mainDocument;
  }
}

TEST_F(CookieStoreTest, ThePolicyObserverHearsEachNewPolicy) {
  std::vector<CookieAcceptPolicy> heard;
  store().setPolicyObserver([&](CookieAcceptPolicy policy) { heard.push_back(policy); });
  store().setCookieAcceptPolicy(CookieAcceptPolicy::Never);
  store().setCookieAcceptPolicy(CookieAcceptPolicy::Always);
  store().setPolicyObserver(nullptr);
  // After the observer is cleared, this third change goes unheard, so only two policies are
  // recorded.
  store().setCookieAcceptPolicy(CookieAcceptPolicy::Never);
  EXPECT_EQ(heard, (std::vector<CookieAcceptPolicy>{CookieAcceptPolicy::Never, CookieAcceptPolicy::Always}));
}

TEST_F(CookieStoreTest, SetCookieKeepsItsAttributesAndPersistsAcrossReopen) {
  const auto expires = std::chrono::system_clock::now() + std::chrono::hours(24);
  Cookie cookie;
  cookie.name = "token";
  cookie.value = "t1";
  cookie.domain = ".example.com";
  cookie.path = "/app";
  cookie.expiresDate = expires;
  cookie.secure = true;
  cookie.httpOnly = true;
  store().setCookie(cookie);

  Cookie session;
  session.name = "visit";
  session.value = "v";
  session.domain = ".^filecookies^";
  store().setCookie(session);

  // reopen() reloads from disk, so every attribute checked below must have been persisted.
  store().reopen();
  const auto token = find("token");
  ASSERT_TRUE(token);
  EXPECT_EQ(token->value, "t1");
  EXPECT_EQ(token->domain, ".example.com");
  EXPECT_EQ(token->path, "/app");
  EXPECT_TRUE(token->secure);
  EXPECT_TRUE(token->httpOnly);
  ASSERT_TRUE(token->expiresDate);
  // The expiry may come back slightly off after the round trip, so two seconds of difference is
  // allowed.
  EXPECT_LT(std::chrono::abs(*token->expiresDate - expires), std::chrono::seconds(2));

  store().deleteCookie(*token);
  // Deletion is persisted too: after another reopen the cookie stays gone.
  store().reopen();
  EXPECT_FALSE(find("token"));
}

// Both cookies are refused, so the store stays empty.
TEST_F(CookieStoreTest, ACookieWithoutNameOrDomainIsRefused) {
  Cookie noDomain;
  noDomain.name = "n";
  store().setCookie(noDomain);
  Cookie noName;
  noName.domain = "example.com";
  store().setCookie(noName);
  EXPECT_TRUE(store().cookies().empty());
}

}  // namespace

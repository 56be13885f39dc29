/*
 * Tests URL parsing, the component accessors, reference resolution, file URLs and the text form of
 * Error. parse refuses empty text and any space, tab, line break or DEL byte, yet accepts relative
 * and non-hierarchical strings. Accessors give components as written, except the scheme, which
 * comes back lowercased, while absoluteString keeps the text exactly. resolve follows browser
 * rules for dot segments and for scheme-relative, query-only and fragment-only references, and
 * trims and percent-encodes the reference itself.
 */
#include <gtest/gtest.h>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"

using namespace platform;

TEST(URL, ParseRefusesEmptyTextAndBlanks) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Blanks are refused anywhere, even leading ones, although resolve trims the same kind of blanks
  // from a reference.
  const std::vector<Case> cases = {
      {"", false},
      {"http://h/a b", false},
      {" http://h/", false},
      {"http://h/\t", false},
      {"http://h/x\ny", false},
      {std::string("http://h/\x7f"), false},
      {"http://h/ok", true},
      {"relative/path.html", true},
      {"hybridapp://share?x=1", true},
      {"about:blank", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(URL::parse(c.text).has_value(), c.valid) << c.text;
  }
}

TEST(URL, AccessorsGiveTheComponentsAsWritten) {
  struct Case {
    std::string text;
    std::string scheme, host;
    int port;
    std::string path, query, fragment;
  };
  // A missing port reads -1 and missing parts read as empty strings; "HTTP" stays upper-case in
  // absoluteString but scheme() gives "http".
  const std::vector<Case> cases = {
      {"HTTP://example.com:8080/p/q?x=1&y=%20#frag", "http", "example.com", 8080, "/p/q", "x=1&y=%20", "frag"},
      {"https://h", "https", "h", -1, "", "", ""},
      {"hybridapp://share?x=1", "hybridapp", "share", -1, "", "x=1", ""},
      {"www/index.html?a#b", "", "", -1, "www/index.html", "a", "b"},
      {"mailto:a@b.c", "mailto", "", -1, "a@b.c", "", ""},
  };
  for (const Case& c : cases) {
    auto url = URL::parse(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->absoluteString(), c.text);
    EXPECT_EQ(url->scheme(), c.scheme) << c.text;
    EXPECT_EQ(url->host(), c.host) << c.text;
    EXPECT_EQ(url->port(), c.port) << c.text;
    EXPECT_EQ(url->path(), c.path) << c.text;
    EXPECT_EQ(url->query(), c.query) << c.text;
    EXPECT_EQ(url->fragment(), c.fragment) << c.text;
  }
}

TEST(URL, ResolvesLinksAsABrowserDoes) {
  struct Case {
    std::string reference, base, expected;
  };
  // Surplus ".." segments stop at the root: four of them against "/x/" leave "/a". A space inside
  // a reference becomes %20.
  const std::vector<Case> cases = {
      {"../a?b#c", "http://h/x/y/z", "http://h/x/a?b#c"},
      {"a", "http://h/x/y/z", "http://h/x/y/a"},
      {"/root", "http://h/x/y", "http://h/root"},
      {"//other/p", "https://h/x", "https://other/p"},
      {"?q", "http://h/x/y?old", "http://h/x/y?q"},
      {"#f", "http://h/x/y", "http://h/x/y#f"},
      {"https://abs/", "http://h/", "https://abs/"},
      {"../../../../a", "http://h/x/", "http://h/a"},
      {"  page.html \n", "http://h/dir/", "http://h/dir/page.html"},
      {"a b.html", "http://h/dir/", "http://h/dir/a%20b.html"},
      {"sub/p.html", "file:///app/www/index.html", "file:///app/www/sub/p.html"},
  };
  for (const Case& c : cases) {
    auto base = URL::parse(c.base);
    ASSERT_TRUE(base) << c.base;
    auto resolved = URL::resolve(c.reference, *base);
    ASSERT_TRUE(resolved) << c.reference;
    EXPECT_EQ(resolved->absoluteString(), c.expected) << c.reference << " against " << c.base;
  }
}

TEST(URL, ResolvingAgainstARelativeOrInvalidBaseKeepsTheReference) {
  // A default URL is a base with nothing to resolve against, so the reference stands; only an
  // empty reference gives no URL.
  EXPECT_EQ(URL::resolve("http://h/a", URL())->absoluteString(), "http://h/a");
  EXPECT_EQ(URL::resolve("x/y", *URL::parse("relative/base"))->absoluteString(), "x/y");
  EXPECT_FALSE(URL::resolve("", URL()).has_value());
}

TEST(URL, FileURLsPercentEncodeAndGiveTheirPathBack) {
  // The path is percent-encoded byte by byte in the URL text, and filePath decodes it back to the
  // same bytes.
  const URL url = URL::fileURL("/tmp/a b/\xC3\xBC.html");
  EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20b/%C3%BC.html");
  EXPECT_TRUE(url.isFileURL());
  EXPECT_EQ(url.filePath(), "/tmp/a b/\xC3\xBC.html");

  // Only an absolute path makes a valid file URL, and a URL of another scheme has an empty
  // filePath.
  EXPECT_FALSE(URL::fileURL("relative/path").isValid());
  EXPECT_FALSE(URL::fileURL("").isValid());
  EXPECT_EQ(URL::parse("http://h/tmp/x")->filePath(), "");
}

TEST(Error, TextFormShowsDomainCodeAndDescription) {
  const Error error{kURLErrorDomain, kURLErrorTimedOut, "The request timed out.", nullptr};
  // kURLErrorTimedOut shows as Code=-1001, with the description in double quotes.
  EXPECT_EQ(textOf(error), "Error Domain=URLErrorDomain Code=-1001 \"The request timed out.\"");
}

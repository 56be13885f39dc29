// The in-app browser's option text, read into its fifteen options.

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Plugins/InAppBrowser/in_app_browser_options.h"

namespace inappbrowser {
namespace {

// Turns an optional text option into JSON so that an unset option prints as null and an empty one
// as "", which keeps the two apart in the comparison.
nlohmann::json text(const std::optional<std::string>& value) { return value ? nlohmann::json(*value) : nullptr; }

// Every option, so that one comparison shows any option that came out wrong.
nlohmann::json describe(const InAppBrowserOptions& o) {
  // Yes/no options go in as JSON booleans and text options go through text(), so two descriptions
  // compare equal only when all fifteen options match, and a failure prints both objects whole.
  return {{"location", o.location()},
          {"toolbar", o.toolbar()},
          {"closebuttoncaption", text(o.closebuttoncaption())},
          {"toolbarposition", text(o.toolbarposition())},
          {"clearcache", o.clearcache()},
          {"clearsessioncache", o.clearsessioncache()},
          {"presentationstyle", text(o.presentationstyle())},
          {"transitionstyle", text(o.transitionstyle())},
          {"enableviewportscale", o.enableviewportscale()},
          {"mediaplaybackrequiresuseraction", o.mediaplaybackrequiresuseraction()},
          {"allowinlinemediaplayback", o.allowinlinemediaplayback()},
          {"keyboarddisplayrequiresuseraction", o.keyboarddisplayrequiresuseraction()},
          {"suppressesincrementalrendering", o.suppressesincrementalrendering()},
          {"hidden", o.hidden()},
          {"disallowoverscroll", o.disallowoverscroll()}};
}

// A case states only its differences: the loop below builds a default options object and lets
// expect set just what the text should change.
struct OptionCase {
  std::string text;
  // What differs from the defaults.
  std::function<void(InAppBrowserOptions&)> expect;
};

TEST(InAppBrowserOptionsTest, DefaultsHoldTheTableValues) {
  const nlohmann::json defaults = describe(InAppBrowserOptions());
  // The defaults that are not false or unset: location, toolbar, enableviewportscale and
  // keyboarddisplayrequiresuseraction start true, and toolbarposition starts as the text "bottom".
  EXPECT_EQ(defaults, nlohmann::json::parse(R"({
    "location": true, "toolbar": true, "closebuttoncaption": null, "toolbarposition": "bottom",
    "clearcache": false, "clearsessioncache": false, "presentationstyle": null, "transitionstyle": null,
    "enableviewportscale": true, "mediaplaybackrequiresuseraction": false, "allowinlinemediaplayback": false,
    "keyboarddisplayrequiresuseraction": true, "suppressesincrementalrendering": false, "hidden": false,
    "disallowoverscroll": false})"));
  // The default position "bottom" is not "top", so a default toolbar sits below.
  EXPECT_FALSE(InAppBrowserOptions().toolbarAtTop());
}

TEST(InAppBrowserOptionsTest, ParsesEveryFormAsTheTableSays) {
  // 200000 commas give that many empty pairs on each side of the real one; the parse must still
  // reach "hidden=yes" between them.
  const std::string longGarbage(200000, ',');
  // The cases show the reading rules: keys match in any case, but a blank around a key makes it
  // name nothing; a value that starts with "y", "t" or a nonzero number reads as yes, and "no",
  // "0", "0.0", "false", "off", "+1x" and an empty value read as no; a pair with a second "=" is
  // dropped; a later pair for the same key overrides an earlier one; text options keep their value
  // as written, case included.
  const OptionCase cases[] = {
      {"", [](auto&) {}},
      {"location=no", [](auto& o) { o.setLocation(false); }},
      {"LOCATION=NO", [](auto& o) { o.setLocation(false); }},
      // The second key begins with a blank and names no option.
      {"location=no, toolbar=no", [](auto& o) { o.setLocation(false); }},
      {"location =no", [](auto&) {}},
      // A text: after its leading blank it begins with "n", which reads as no.
      {"location= no", [](auto& o) { o.setLocation(false); }},
      {"location", [](auto&) {}},
      {"location=no=yes,toolbar=no", [](auto& o) { o.setToolbar(false); }},
      {"colour=red,hidden=yes", [](auto& o) { o.setHidden(true); }},
      {",,=,==,location=no,", [](auto& o) { o.setLocation(false); }},
      {"toolbarposition=top", [](auto& o) { o.setToolbarposition("top"); }},
      {"toolbarposition=TOP", [](auto& o) { o.setToolbarposition("TOP"); }},
      {"presentationstyle=PageSheet", [](auto& o) { o.setPresentationstyle("PageSheet"); }},
      {"transitionstyle=crossdissolve", [](auto& o) { o.setTransitionstyle("crossdissolve"); }},
      {"hidden=1", [](auto& o) { o.setHidden(true); }},
      {"hidden=Yes", [](auto& o) { o.setHidden(true); }},
      {"hidden=nO", [](auto&) {}},
      {"hidden=0", [](auto&) {}},
      {"hidden=no", [](auto&) {}},
      {"hidden=false", [](auto&) {}},
      {"hidden=true", [](auto& o) { o.setHidden(true); }},
      {"hidden=off", [](auto&) {}},
      {"hidden=-2", [](auto& o) { o.setHidden(true); }},
      {"hidden=0.0", [](auto&) {}},
      {"hidden=0.5", [](auto& o) { o.setHidden(true); }},
      {"hidden=  yes please", [](auto& o) { o.setHidden(true); }},
      {"hidden=+1x", [](auto&) {}},
      {"location=", [](auto& o) { o.setLocation(false); }},
      {"enableviewportscale=no,keyboarddisplayrequiresuseraction=0",
       [](auto& o) {
         // Both options default to true, so "no" and "0" each show up as a change here.
         o.setEnableviewportscale(false);
         o.setKeyboarddisplayrequiresuseraction(false);
       }},
      {"clearcache=yes,clearsessioncache=yes,mediaplaybackrequiresuseraction=yes,allowinlinemediaplayback=yes,"
       "suppressesincrementalrendering=yes,disallowoverscroll=yes",
       [](auto& o) {
         // All six default to false, so each "yes" shows up as a change.
         o.setClearcache(true);
         o.setClearsessioncache(true);
         o.setMediaplaybackrequiresuseraction(true);
         o.setAllowinlinemediaplayback(true);
         o.setSuppressesincrementalrendering(true);
         o.setDisallowoverscroll(true);
       }},
      // An empty caption is a caption: a titled button without text.
      {"closebuttoncaption=", [](auto& o) { o.setClosebuttoncaption(""); }},
      {"closebuttoncaption=Done Now", [](auto& o) { o.setClosebuttoncaption("Done Now"); }},
      // A text option keeps what was written, also when it reads as a number or as yes/no.
      {"closebuttoncaption=10,presentationstyle=2", [](auto& o) {
         // Not read as numbers: a text option stores "10" and "2" as the characters written.
         o.setClosebuttoncaption("10");
         o.setPresentationstyle("2");
       }},
      {"closebuttoncaption=YES", [](auto& o) { o.setClosebuttoncaption("YES"); }},
      {"hidden=yes,hidden=no", [](auto&) {}},
      {"toolbar=no,TOOLBAR=yes,toolbarposition=top,toolbarposition=bottom", [](auto&) {}},
      {longGarbage + "hidden=yes" + longGarbage, [](auto& o) { o.setHidden(true); }},
      {"\xff\xfe=\x80,location=\xe2\x82\xac", [](auto& o) { o.setLocation(false); }},
  };
  // Each case starts from fresh defaults, so a setter left in one case's expect cannot leak into
  // the next.
  for (const OptionCase& c : cases) {
    InAppBrowserOptions expected;
    c.expect(expected);
    // Only the first 100 characters of the text go into the message, which keeps the 400000-comma
    // case readable.
    EXPECT_EQ(describe(InAppBrowserOptions::parseOptions(c.text)), describe(expected))
        << "option text: " << c.text.substr(0, 100);
  }
}

TEST(InAppBrowserOptionsTest, OnlyTheExactTextTopPutsTheToolbarAtTheTop) {
  EXPECT_TRUE(InAppBrowserOptions::parseOptions("toolbarposition=top").toolbarAtTop());
  // The parse keeps "Top" as written, and only the exact text "top" counts.
  EXPECT_FALSE(InAppBrowserOptions::parseOptions("toolbarposition=Top").toolbarAtTop());
  // The trailing blank stays in the value, so it no longer matches "top".
  EXPECT_FALSE(InAppBrowserOptions::parseOptions("toolbarposition=top ").toolbarAtTop());
  InAppBrowserOptions none;
  // With no position at all the toolbar also stays below.
  none.setToolbarposition(std::nullopt);
  EXPECT_FALSE(none.toolbarAtTop());
}

}  // namespace
}  // namespace inappbrowser

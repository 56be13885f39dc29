#pragma once

// The script-result bridge between the browser's page and the application's page. Code injected into
// the browser's page reports back by navigating a hidden frame of that page to
// "iab-bridge://<callback id>/<the result as URI-encoded JSON text>"; the browser service cancels that
// navigation and hands the result to the callback. This file holds the scripts that go into the page
// and the reading of a report; the service keeps the state.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/foundation/url.h"
#include "platform/shell/bridge_result.h"

namespace inappbrowser {

inline constexpr const char* kScriptResultBridgeScheme = "iab-bridge";
// Callback ids that may receive a report: the service's own name and the page's counter.
inline constexpr const char* kCallbackIdPattern = "^InAppBrowser[0-9]{1,10}$";

// Puts the hidden report frame into the page, in the page global _iabIframeBridge.
inline constexpr const char* kIframeBridgeScript =
    "(function(d){var e = _iabIframeBridge = d.createElement('iframe');e.style.display='none';"
    "d.body.appendChild(e);})(document)";

// The wrappers of the four inject actions. A wrapper with a report has two slots: "%@" takes the
// callback id, "%%@" becomes the slot of the source once the id is in. A wrapper without a report has
// one slot, "%@", for the source. Code injected without a report has no wrapper.
struct InjectWrappers {
  const char* withoutReport;  // nullptr: the source is evaluated as it is
  const char* withReport;
};

inline constexpr InjectWrappers kScriptCodeWrappers{
    nullptr,
    "_iabIframeBridge.src='iab-bridge://%@/'+encodeURIComponent(JSON.stringify([eval(%%@)]));"};
inline constexpr InjectWrappers kScriptFileWrappers{
    "(function(d) { var c = d.createElement('script'); c.src = %@; d.body.appendChild(c); })(document)",
    "(function(d) { var c = d.createElement('script'); c.src = %%@; c.onload = function() { "
    "_iabIframeBridge.src='iab-bridge://%@'; }; d.body.appendChild(c); })(document)"};
inline constexpr InjectWrappers kStyleCodeWrappers{
    "(function(d) { var c = d.createElement('style'); c.innerHTML = %@; d.body.appendChild(c); })(document)",
    "(function(d) { var c = d.createElement('style'); c.innerHTML = %%@; c.onload = function() { "
    "_iabIframeBridge.src='iab-bridge://%@'; }; d.body.appendChild(c); })(document)"};
inline constexpr InjectWrappers kStyleFileWrappers{
    "(function(d) { var c = d.createElement('link'); c.rel='stylesheet', c.type='text/css'; c.href = %@; "
    "d.body.appendChild(c); })(document)",
    "(function(d) { var c = d.createElement('link'); c.rel='stylesheet'; c.type='text/css'; c.href = %%@; "
    "c.onload = function() { _iabIframeBridge.src='iab-bridge://%@'; }; d.body.appendChild(c); })(document)"};

// The first pass over a wrapper with a report: the callback id goes where "%@" stands and "%%@" becomes
// the source's slot. The id is copied as plain text: a "%" in it never becomes a slot or a directive.
std::string fillCallbackId(std::string_view wrapper, std::string_view callbackId);
// The pass that puts the encoded source into the wrapper's source slot, again as plain text.
std::string fillSource(std::string_view wrapper, std::string_view encodedSource);

// The source's own JSON text, as it reads in a script: what stays of the compact one-element array
// [source] without its brackets (a text becomes a quoted string literal). Every character outside
// ASCII is escaped, so the literal means the same in any script. Nothing when no text results.
std::optional<std::string> encodeSource(const nlohmann::json& source);

// The result that a report URL carries for its callback: status 1 with the array of the URL's path
// (or an empty array when the path holds nothing), status 8 when the path is not JSON text whose top
// level is an array.
shell::BridgeResult resultOfReport(const platform::URL& url);

}  // namespace inappbrowser

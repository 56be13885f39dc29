#pragma once

// What the push client and the push service say to each other: paths below the service's address,
// the keys of the JSON bodies, and the limits both sides read with. The development stand-in of the
// service (tools/devserver) speaks the same.
//
//   POST <service>/register    {accessid, accesskey, token, account?}
//   POST <service>/unregister  {accessid, accesskey, token}
//   POST <service>/tags/set    {accessid, accesskey, token, tag}
//   POST <service>/tags/delete {accessid, accesskey, token, tag}
//   POST <service>/ack         {accessid, accesskey, token, service, msgid, action: "received" | "opened"}
//   every reply: {"ok": true} on success, {"error": "<why>"} with a 4xx or 5xx status otherwise
//   GET  <service>/connect?token=<token>   the long-lived connection (WebSocket); each text message
//                                          is one notification's user information, a JSON object

#include <cstddef>

namespace push {

// The setting that holds the push service's address (a URL the paths above are appended to).
inline constexpr const char* kSettingPushServerURL = "push_server_url";

inline constexpr const char* kPathRegister = "/register";
inline constexpr const char* kPathUnregister = "/unregister";
inline constexpr const char* kPathSetTag = "/tags/set";
inline constexpr const char* kPathDeleteTag = "/tags/delete";
inline constexpr const char* kPathAcknowledge = "/ack";
inline constexpr const char* kPathConnect = "/connect";
inline constexpr const char* kQueryToken = "token";

inline constexpr const char* kKeyAccessId = "accessid";
inline constexpr const char* kKeyAccessKey = "accesskey";
inline constexpr const char* kKeyToken = "token";
inline constexpr const char* kKeyAccount = "account";
inline constexpr const char* kKeyTag = "tag";
inline constexpr const char* kKeyMessageId = "msgid";
inline constexpr const char* kKeyServiceId = "service";
inline constexpr const char* kKeyAction = "action";
inline constexpr const char* kKeyOk = "ok";
inline constexpr const char* kKeyError = "error";

inline constexpr const char* kActionReceived = "received";
inline constexpr const char* kActionOpened = "opened";

// The entry the service adds to the user information of each notification it delivers:
// {"pushservice": {"service": <text>, "msgid": <number>}}. The service names each of its starts
// anew and numbers the messages of one start, so the two together name one message; a report names
// both. A notification without the entry did not come from the service.
inline constexpr const char* kServiceEntry = "pushservice";

// The largest notification, request body or reply either side reads, and the deepest nesting.
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;
inline constexpr int kMaxNesting = 32;

}  // namespace push

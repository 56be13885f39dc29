#pragma once

// The names of the notifications the application object posts. They live beside the notification centre
// rather than with the application object, so that a layer that only observes them (the analytics
// client) does not depend on the view model.

namespace platform {

// Names of the notifications the application posts on the default notification centre; the object is
// the Application.
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "ApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "ApplicationDidReceiveMemoryWarningNotification";

// Posted when the status bar's style or visibility changes, so that a face can redraw it.
inline constexpr const char* kApplicationStatusBarDidChangeNotification = "ApplicationStatusBarDidChangeNotification";
// Posted when the icon badge number changes, so that a face can show it on the desktop's dock.
inline constexpr const char* kApplicationIconBadgeNumberDidChangeNotification =
    "ApplicationIconBadgeNumberDidChangeNotification";

// The system events that the application delegate's relays pass on, so that bridge services observe
// them without knowing the delegate: a local notification that fired or was opened (the object is the
// LocalNotification), the device token of the remote-notification registration (its hexadecimal
// text) and the registration's failure (the Error).
inline constexpr const char* kLocalNotificationReceived = "LocalNotificationReceived";
inline constexpr const char* kRemoteTokenNotification = "RemoteTokenNotification";
inline constexpr const char* kRemoteTokenErrorNotification = "RemoteTokenErrorNotification";

}  // namespace platform

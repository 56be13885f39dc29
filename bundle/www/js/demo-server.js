// The development server's address. scripts/run starts the server on a free port and hands its
// address to the page in the URL hybridapp://demo/server?url=ADDRESS; every field that names the
// server (the attribute data-server-path holds what follows the address) then points at it. Without
// such a URL the fields keep the address they were written with.
(function () {
  'use strict';

  var SERVER_URL = /^hybridapp:\/\/demo\/server\?url=([^&#]*)$/;
  // The development server listens on loopback only. Any program on the desktop can hand the
  // application a hybridapp:// URL, and none may point the demo's reports or pages elsewhere.
  var LOOPBACK = /^http:\/\/(127\.0\.0\.1|localhost|\[::1\]):[0-9]{1,5}$/;
  // Kept for the web view's session, so that the page still knows the address after it has been
  // loaded again (the browser section's "here" buttons load it again).
  var STORAGE_KEY = 'hybridapp.demo.server';
  var LAUNCH_URL_KEY = 'ApplicationLaunchOptionsURLKey';

  var known = false;
  var launchInformationAsked = false;

  // The address an opened URL hands in; null when it hands in none, or one off loopback.
  function addressIn(url) {
    var match = typeof url === 'string' ? SERVER_URL.exec(url) : null;
    if (!match) return null;
    var address;
    try {
      address = decodeURIComponent(match[1]).replace(/\/+$/, '');
    } catch (e) {
      return null;
    }
    return LOOPBACK.test(address) ? address : null;
  }

  function use(address) {
    known = true;
    Array.prototype.forEach.call(document.querySelectorAll('[data-server-path]'), function (field) {
      field.value = address + field.getAttribute('data-server-path');
    });
    try {
      window.sessionStorage.setItem(STORAGE_KEY, address);
    } catch (e) {
      // Without storage only this page learns the address.
    }
  }

  // A page that has not loaded yet is handed only the latest opened URL, so a hybridapp:// URL given to
  // scripts/run takes the place of the address URL. The address URL came first and is the one the
  // application was launched with, which the launch information still holds. Other opened URLs (a
  // share client's answers) come long after the launch and ask nothing.
  function askLaunchInformation(url) {
    if (known || launchInformationAsked || typeof url !== 'string' || url.indexOf('hybridapp:') !== 0) return;
    launchInformationAsked = true;
    window.bridge.exec(function (options) {
      var address = options && addressIn(options[LAUNCH_URL_KEY]);
      if (address && !known) use(address);
    }, null, 'Push', 'getLaunchInfo', []);
  }

  try {
    var stored = window.sessionStorage.getItem(STORAGE_KEY);
    if (stored && LOOPBACK.test(stored)) use(stored);
  } catch (e) {
    // Without storage the page waits for the address URL.
  }

  var handleOpenURL = window.handleOpenURL;
  window.handleOpenURL = function (url) {
    if (handleOpenURL) handleOpenURL(url);
    var address = addressIn(url);
    if (address) {
      use(address);
    } else {
      askLaunchInformation(url);
    }
  };
})();

// The demo page's in-app browser section: opening a page in each target, showing and closing the
// browser, injecting scripts and styles into its page, and the browser's events as they arrive.
(function () {
  'use strict';

  var SERVICE = 'InAppBrowser';
  var events = document.getElementById('browser-events');
  var result = document.getElementById('browser-result');

  function value(id) { return document.getElementById(id).value; }
  function serverURL(path) { return value('browser-server').replace(/\/+$/, '') + path; }

  // Every event of the browser arrives on the callback of the latest open.
  function listEvent(ok, message) {
    var item = document.createElement('li');
    item.className = ok ? 'ok' : 'fail';
    item.textContent = JSON.stringify(message);
    events.insertBefore(item, events.firstChild);
  }

  function open(url, target) {
    window.bridge.exec(function (message) { listEvent(true, message); },
                       function (message) { listEvent(false, message); },
                       SERVICE, 'open', [url, target, value('browser-options')]);
  }

  function inject(action, source, label) {
    window.bridge.exec(function (answer) { result.textContent = label + ': ' + JSON.stringify(answer); },
                       function (answer) { result.textContent = label + ' failed: ' + JSON.stringify(answer); },
                       SERVICE, action, [source]);
  }

  // An opened URL hybridapp://browser?url=U opens U in the browser; a screenshot of the application
  // waits (window.screenshotPending) until the browser's page has loaded or failed.
  var BROWSER_URL = /^hybridapp:\/\/browser\?url=([^&]*)/;
  var handleOpenURL = window.handleOpenURL;
  window.handleOpenURL = function (url) {
    var match = BROWSER_URL.exec(url);
    if (!match) {
      if (handleOpenURL) handleOpenURL(url);
      return;
    }
    window.screenshotPending = true;
    window.bridge.exec(function (message) {
      listEvent(true, message);
      if (message && message.type === 'loadstop') window.screenshotPending = false;
    }, function (message) {
      listEvent(false, message);
      window.screenshotPending = false;
    }, SERVICE, 'open', [decodeURIComponent(match[1]), '_blank', value('browser-options')]);
  };

  Array.prototype.forEach.call(document.querySelectorAll('.browser-open'), function (button) {
    button.addEventListener('click', function () {
      var page = button.getAttribute('data-page');
      var url = page === 'server' ? serverURL('/browser/page.html') : 'index.html';
      open(url, button.getAttribute('data-target'));
    });
  });
  document.getElementById('browser-show').addEventListener('click', function () {
    window.bridge.exec(null, null, SERVICE, 'show', []);
  });
  document.getElementById('browser-close').addEventListener('click', function () {
    window.bridge.exec(null, null, SERVICE, 'close', []);
  });
  document.getElementById('browser-run-script').addEventListener('click', function () {
    inject('injectScriptCode', value('browser-script'), 'script');
  });
  document.getElementById('browser-add-style').addEventListener('click', function () {
    inject('injectStyleCode', value('browser-style'), 'style');
  });
  document.getElementById('browser-add-script-file').addEventListener('click', function () {
    inject('injectScriptFile', serverURL('/browser/script.js'), 'script file');
  });
  document.getElementById('browser-add-style-file').addEventListener('click', function () {
    inject('injectStyleFile', serverURL('/browser/style.css'), 'style sheet');
  });
})();

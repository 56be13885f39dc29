// The demo page's in-app browser section: opening a page in each target, showing and closing the
// browser, injecting scripts and styles into its page, and the browser's events as they arrive.
(function () {
  'use strict';

  var SERVICE = 'InAppBrowser';
  var events = document.getElementById('browser-events');
  var result = document.getElementById('browser-result');

  function value(id) { return document.getElementById(id).value; }
  function serverURL(path) { return value('browser-server').replace(/\/+$/, '') + path; }

  // The option text of the field, with hidden=yes when the browser is to open without showing.
  function options() {
    var text = value('browser-options');
    if (!document.getElementById('browser-hidden').checked) return text;
    return text ? text + ',hidden=yes' : 'hidden=yes';
  }

  function listItem(className, text) {
    var item = document.createElement('li');
    item.className = className;
    item.textContent = text;
    events.insertBefore(item, events.firstChild);
  }

  // Every event of the browser arrives on the callback of the latest open, after the open's own
  // answer, which has no message: that one is listed by what was opened.
  function listEvent(ok, message, opened) {
    var isEvent = message !== null && typeof message === 'object' && typeof message.type === 'string';
    var text = isEvent ? JSON.stringify(message)
                       : opened + (ok ? ' ✓' : ' ✗') + (message === null ? '' : ' ' + JSON.stringify(message));
    listItem(ok ? 'ok' : 'fail', text);
  }

  function open(url, target) {
    var opened = 'open ' + url + ' in ' + target;
    window.bridge.exec(function (message) { listEvent(true, message, opened); },
                       function (message) { listEvent(false, message, opened); },
                       SERVICE, 'open', [url, target, options()]);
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
    var url = decodeURIComponent(match[1]);
    var opened = 'open ' + url + ' in _blank';
    window.bridge.exec(function (message) {
      listEvent(true, message, opened);
      if (message && message.type === 'loadstop') window.screenshotPending = false;
    }, function (message) {
      listEvent(false, message, opened);
      window.screenshotPending = false;
    }, SERVICE, 'open', [url, '_blank', value('browser-options')]);
  };

  Array.prototype.forEach.call(document.querySelectorAll('.browser-open'), function (button) {
    button.addEventListener('click', function () {
      var page = button.getAttribute('data-page');
      var url = page === 'server' ? serverURL('/browser/page.html') : 'index.html';
      open(url, button.getAttribute('data-target'));
    });
  });
  // Show and close never answer: the browser coming up, or the exit event, is their result.
  document.getElementById('browser-show').addEventListener('click', function () {
    listItem('asked', 'show → asked');
    window.bridge.exec(null, null, SERVICE, 'show', []);
  });
  document.getElementById('browser-close').addEventListener('click', function () {
    listItem('asked', 'close → asked');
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

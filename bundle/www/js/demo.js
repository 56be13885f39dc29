// The demo page: each button calls a bridge service, and its answer shows in the button's own section
// as well as in the list of all answers at the bottom.
(function () {
  'use strict';

  var allAnswers = document.getElementById('answers');

  function prepend(list, className, text) {
    var item = document.createElement('li');
    item.className = className;
    item.textContent = text;
    list.insertBefore(item, list.firstChild);
  }

  // Lists an answer, newest first, in `list` (a section's list) and in the list of all answers.
  function show(label, ok, value, list) {
    var text = label + (ok ? ' ✓ ' : ' ✗ ') + JSON.stringify(value);
    if (list && list !== allAnswers) prepend(list, ok ? 'ok' : 'fail', text);
    prepend(allAnswers, ok ? 'ok' : 'fail', text);
  }

  // Lists a call that no answer will follow (the share actions, the test notification), so that the
  // click shows where it was made; what the native side does then shows on the screen.
  function note(label, text, list) {
    if (list) prepend(list, 'asked', label + ' → ' + text);
  }

  // Calls a service and lists its answer; a successful one also goes to `onAnswer`, when given.
  function call(list, label, service, action, args, onAnswer) {
    window.bridge.exec(function (message) {
      show(label, true, message, list);
      if (onAnswer) { onAnswer(message); }
    }, function (message) { show(label, false, message, list); }, service, action, args || []);
  }

  // The answers of one section: its own list (class "answers") and the list of all answers.
  function section(id) {
    var list = document.querySelector('#' + id + ' .answers');
    return {
      show: function (label, ok, value) { show(label, ok, value, list); },
      note: function (label, text) { note(label, text, list); },
      call: function (label, service, action, args, onAnswer) { call(list, label, service, action, args, onAnswer); }
    };
  }

  window.demo = { section: section };

  // The shell hands opened URLs to this function once the page has loaded.
  var opened = section('opened-section');
  window.handleOpenURL = function (url) {
    document.getElementById('opened-url').textContent = url;
    opened.show('opened URL', true, url);
  };

  document.addEventListener('deviceready', function () {
    document.getElementById('status').textContent = 'Native bridge ready.';
  });

  var bridge = section('bridge-section');
  document.getElementById('device-info').addEventListener('click', function () {
    bridge.call('device information', 'Device', 'getDeviceInfo');
  });
  document.getElementById('unknown-service').addEventListener('click', function () {
    bridge.call('missing service', 'NoSuchService', 'anything');
  });
})();

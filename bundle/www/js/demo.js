// The demo page: each button calls a bridge service and lists the answer.
(function () {
  'use strict';

  var answers = document.getElementById('answers');

  function show(label, ok, value) {
    var item = document.createElement('li');
    item.className = ok ? 'ok' : 'fail';
    item.textContent = label + (ok ? ' ✓ ' : ' ✗ ') + JSON.stringify(value);
    answers.insertBefore(item, answers.firstChild);
  }

  // Calls a service and lists its answer; a successful one also goes to `onAnswer`, when given.
  function call(label, service, action, args, onAnswer) {
    window.bridge.exec(function (message) {
      show(label, true, message);
      if (onAnswer) { onAnswer(message); }
    }, function (message) { show(label, false, message); }, service, action, args || []);
  }

  // The sections' own scripts list their answers the same way.
  window.demo = { show: show, call: call };

  // The shell hands opened URLs to this function once the page has loaded.
  window.handleOpenURL = function (url) {
    document.getElementById('opened-url').textContent = url;
    show('opened URL', true, url);
  };

  document.addEventListener('deviceready', function () {
    document.getElementById('status').textContent = 'Native bridge ready.';
  });

  document.getElementById('device-info').addEventListener('click', function () {
    call('device information', 'Device', 'getDeviceInfo');
  });
  document.getElementById('unknown-service').addEventListener('click', function () {
    call('missing service', 'NoSuchService', 'anything');
  });
})();

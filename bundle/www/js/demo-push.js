// The demo page's analytics and push section: records events and page views, registers with the
// push service, sets and deletes tags, and lists every notification the listener receives.
(function () {
  'use strict';

  var received = document.getElementById('push-received');
  var answers = window.demo.section('push-section');
  var call = answers.call;

  function valueOf(id) { return document.getElementById(id).value; }

  function onClick(id, handler) { document.getElementById(id).addEventListener('click', handler); }

  // Every pushed notification, newest first; shown as text, never as markup.
  function listReceived(message) {
    var empty = received.querySelector('.empty');
    if (empty) { received.removeChild(empty); }
    var item = document.createElement('li');
    var alert = message && message.aps && message.aps.alert;
    item.textContent = (typeof alert === 'string' ? alert + ' — ' : '') + JSON.stringify(message);
    received.insertBefore(item, received.firstChild);
  }

  document.addEventListener('deviceready', function () {
    window.bridge.exec(listReceived, null, 'Push', 'addListener', []);
  });

  // The test notification is never answered: its alert, ten seconds later, is the result.
  function scheduleTestNotification() {
    answers.note('test notification', 'scheduled; its alert comes in 10 s');
    window.bridge.exec(null, null, 'Push', 'addLocalNotification', []);
  }

  // Opening hybridapp://demo/test-notification schedules the test notification, so that a start from
  // the command line can show its alert (the README's screenshot is made that way).
  var handleOpenURL = window.handleOpenURL;
  window.handleOpenURL = function (url) {
    if (handleOpenURL) { handleOpenURL(url); }
    if (url === 'hybridapp://demo/test-notification') { scheduleTestNotification(); }
  };

  onClick('analytics-event', function () {
    call('event', 'AnalyticsEvent', 'customevent', [valueOf('analytics-name'), { at: Date.now() }]);
  });
  onClick('analytics-page', function () {
    call('page view', 'AnalyticsPage', 'countpagecount', [valueOf('analytics-name')]);
  });
  onClick('push-register', function () { call('register', 'Push', 'registerPush', [valueOf('push-account')]); });
  onClick('push-unregister', function () { call('unregister', 'Push', 'unRegisterPush'); });
  onClick('push-set-tag', function () { call('set tag', 'Push', 'setTag', [valueOf('push-tag')]); });
  onClick('push-delete-tag', function () { call('delete tag', 'Push', 'deleteTag', [valueOf('push-tag')]); });
  onClick('push-token', function () {
    call('token', 'Push', 'getToken', [], function (token) {
      document.getElementById('push-token-text').textContent = token;
    });
  });
  onClick('push-launch', function () { call('launch information', 'Push', 'getLaunchInfo'); });
  onClick('push-local', scheduleTestNotification);
})();

// The demo page's share section: fetches the share targets once the bridge is ready, and opens the
// share menu for a sample link or image. The share actions never answer the page; the outcome shows
// as a toast, and a success is reported to the report URL.
(function () {
  'use strict';

  var LINK_BASE = 'https://example.com/article/42?from=demo&yv_share_type=';
  var IMAGE = 'https://example.com/images/sample.png';
  // The share-type codes of QQ friends, QZone, WeChat friends, WeChat Moments and Sina Weibo.
  var CODES = ['1', '2', '3', '4', '5'];

  var answers = window.demo.section('share-section');

  function value(id) { return document.getElementById(id).value; }
  // The switches are texts: exactly "0" offers the entry.
  function offered(id) { return document.getElementById(id).checked ? '0' : '1'; }

  function fetchTargets() {
    window.bridge.exec(null, null, 'Share', 'init', []);
  }

  function fetchTargetsAgain() {
    answers.note('share targets', 'asked the application server; the next menu shows them');
    fetchTargets();
  }

  function shareLink() {
    answers.note('share a link', 'the outcome comes as a toast; a success is reported to ' + value('share-report-url'));
    var body = JSON.stringify({ article: 42, share_type: 'SHARE_TYPE' });
    window.bridge.exec(null, null, 'Share', 'showShare',
                       ['A sample article', 'Shared from the HybridApp demo', IMAGE, value('share-report-url'),
                        body, LINK_BASE].concat(CODES, [offered('share-offer-browser'), offered('share-offer-copy')]));
  }

  function shareImage() {
    answers.note('share an image', 'the outcome comes as a toast; a success is reported to ' + value('share-report-url'));
    var body = JSON.stringify({ image: IMAGE });
    window.bridge.exec(null, null, 'Share', 'showShareImg',
                       ['A sample image', IMAGE, value('share-report-url'), body,
                        offered('share-offer-browser'), offered('share-offer-copy')]);
  }

  // Started with this URL, the page opens the link share menu by itself, a moment after it has asked
  // for the share targets: that is how the README's picture of the share sheet is taken.
  var SHOW_SHARE_URL = 'hybridapp://demo/share';
  var SHOW_SHARE_DELAY_MS = 500;
  var handleOpenURL = window.handleOpenURL;
  window.handleOpenURL = function (url) {
    if (handleOpenURL) handleOpenURL(url);
    if (url === SHOW_SHARE_URL) window.setTimeout(shareLink, SHOW_SHARE_DELAY_MS);
  };

  document.addEventListener('deviceready', fetchTargets);
  document.getElementById('share-init').addEventListener('click', fetchTargetsAgain);
  document.getElementById('share-link').addEventListener('click', shareLink);
  document.getElementById('share-image').addEventListener('click', shareImage);
})();

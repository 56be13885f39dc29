// The page's side of the native bridge, injected at the start of every document of the shell's web
// view. The page calls exec(success, failure, service, action, args); calls made in one task go to
// the native side together, as one JSON array posted to the "bridge" script message handler. Answers
// come back through bridge.callbackFromNative with the message as JSON text, which is parsed here and
// never evaluated.
(function () {
  'use strict';
  if (window.bridge && window.bridge.nativeBridge === true) {
    return;
  }

  var STATUS_NO_RESULT = 0;
  var STATUS_OK = 1;
  var INVALID_CALLBACK_ID = 'INVALID';

  var callbacks = {};
  // Counters start at a random point so that an answer still travelling for the previous document
  // cannot meet a callback of this one with the same identifier.
  var nextCallbackNumber = Math.floor(Math.random() * 2000000000);
  var pending = [];
  var flushScheduled = false;
  var deviceReadyFired = false;

  function post(batch) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (!handlers || !handlers.bridge) {
      console.error('bridge: no native message handler; ' + batch.length + ' call(s) dropped');
      return;
    }
    handlers.bridge.postMessage(batch);
  }

  function flush() {
    flushScheduled = false;
    var batch = pending;
    pending = [];
    if (batch.length > 0) {
      post(batch);
    }
  }

  function exec(success, failure, service, action, args) {
    if (typeof service !== 'string' || typeof action !== 'string') {
      throw new TypeError('bridge.exec: service and action must be strings');
    }
    if (args === undefined || args === null) {
      args = [];
    } else if (!Array.isArray(args)) {
      args = [args];
    }
    var callbackId = INVALID_CALLBACK_ID;
    if (typeof success === 'function' || typeof failure === 'function') {
      callbackId = service + nextCallbackNumber++;
      callbacks[callbackId] = { success: success, failure: failure };
    }
    pending.push([callbackId, service, action, args]);
    if (!flushScheduled) {
      flushScheduled = true;
      Promise.resolve().then(flush);
    }
    return callbackId;
  }

  function callbackFromNative(callbackId, status, messageJSON, keepCallback) {
    var entry = callbacks[callbackId];
    if (!entry) {
      return;
    }
    if (!keepCallback) {
      delete callbacks[callbackId];
    }
    var message = null;
    try {
      message = messageJSON === undefined || messageJSON === null ? null : JSON.parse(messageJSON);
    } catch (e) {
      console.error('bridge: unreadable answer for ' + callbackId);
      return;
    }
    try {
      if (status === STATUS_OK) {
        if (typeof entry.success === 'function') {
          entry.success(message);
        }
      } else if (status !== STATUS_NO_RESULT) {
        if (typeof entry.failure === 'function') {
          entry.failure(message);
        }
      }
    } catch (e) {
      console.error('bridge: callback ' + callbackId + ' threw: ' + e);
    }
  }

  function fireDocumentEvent(name, detail) {
    var event;
    try {
      event = new CustomEvent(name, { detail: detail === undefined ? null : detail });
    } catch (e) {
      event = document.createEvent('Event');
      event.initEvent(name, false, false);
    }
    document.dispatchEvent(event);
  }

  function fireDeviceReady() {
    if (deviceReadyFired) {
      return;
    }
    deviceReadyFired = true;
    window.bridge.deviceReady = true;
    fireDocumentEvent('deviceready');
  }

  window.bridge = {
    nativeBridge: true,
    deviceReady: false,
    exec: exec,
    callbackFromNative: callbackFromNative,
    fireDocumentEvent: fireDocumentEvent
  };
  window.exec = exec;

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', fireDeviceReady);
  } else {
    setTimeout(fireDeviceReady, 0);
  }
})();

// The page's side of the native bridge, injected at the start of every document of the shell's web
// view. It is a function of the page's secret and of the most bytes a message may hold: the shell calls
// it with both as literals, and only this closure holds the secret, so that a frame of another origin,
// which sees the same message handler, cannot make calls the native side accepts.
//
// The page calls exec(success, failure, service, action, args); calls made in one task go to the
// native side together, at most MAX_CALLS_PER_MESSAGE and maxMessageBytes to a message, posted to the
// "bridge" script message handler as the JSON text of {token, calls} with the token first, one message
// at a time. The native side refuses unread a message that does not begin with the secret or that is
// larger, so a call too large for any message is failed here. Answers never come back
// as code: those given while the native side runs the page's calls come as the message's reply, the
// JSON text of a list of [callbackId, status, message, keepCallback] (null when there is none); later
// ones through bridge.callbackFromNative with the message as a literal. The engine may run such a
// script before it resolves a reply sent earlier, so an answer that comes that way while a message is
// still unanswered waits, and follows the reply's own answers: the page sees every callback's answers
// in the order the native side gave them. Both messages and replies
// travel as text because the engine copies a structured value across element by element, which for a
// few hundred calls holds the native side's main loop for milliseconds, and one text costs a copy.
(function (pageToken, maxMessageBytes) {
  'use strict';
  if (window.bridge && window.bridge.nativeBridge === true) {
    return;
  }

  var STATUS_NO_RESULT = 0;
  var STATUS_OK = 1;
  var STATUS_ERROR = 9;
  var INVALID_CALLBACK_ID = 'INVALID';
  // The native side reads one message a turn of its main loop, so a page that queues thousands of
  // calls at once never holds that loop for long.
  var MAX_CALLS_PER_MESSAGE = 200;

  // Taken at document start, before the page's own scripts, so that a page that replaces JSON's
  // functions does not change what the bridge sends or reads.
  var toJSONText = JSON.stringify;
  var fromJSONText = JSON.parse;

  // Every message begins with the secret: the native side compares this prefix before it reads anything.
  var MESSAGE_PREFIX = '{"token":' + toJSONText(pageToken) + ',"calls":[';
  var MESSAGE_SUFFIX = ']}';

  var callbacks = {};
  // Counters start at a random point so that an answer still travelling for the previous document
  // cannot meet a callback of this one with the same identifier.
  var nextCallbackNumber = Math.floor(Math.random() * 2000000000);
  var pending = [];
  var flushScheduled = false;
  var deviceReadyFired = false;

  function deliverAnswers(reply) {
    var answers = typeof reply === 'string' ? fromJSONText(reply) : reply;
    if (!Array.isArray(answers)) {
      return;
    }
    // Through the page's bridge object, as an evaluated answer comes: no message is in flight now, so
    // these are handed on at once.
    for (var i = 0; i < answers.length; i++) {
      var a = answers[i];
      window.bridge.callbackFromNative(a[0], a[1], a[2], a[3]);
    }
  }

  // Answers the native side evaluated while a message's reply was on its way, in arrival order.
  var held = [];

  function deliverHeld() {
    var answers = held;
    held = [];
    for (var i = 0; i < answers.length; i++) {
      var a = answers[i];
      deliver(a[0], a[1], a[2], a[3]);
    }
  }

  // Messages wait here, as their texts, until the native side has answered the one before: it answers
  // a message once it has run every call it has, so a page that queues thousands of calls hands them
  // over a few hundred at a time, and every answer of a message comes back with its reply.
  var waiting = [];
  var inFlight = false;

  function postNext() {
    while (!inFlight && waiting.length > 0) {
      var message = waiting.shift();
      var handlers = window.webkit && window.webkit.messageHandlers;
      if (!handlers || !handlers.bridge) {
        console.error('bridge: no native message handler; ' + message.count + ' call(s) dropped');
        continue;
      }
      var reply = handlers.bridge.postMessage(message.text);
      if (reply && typeof reply.then === 'function') {
        inFlight = true;
        reply.then(answered, function (e) {
          console.error('bridge: the native side did not take ' + message.count + ' call(s): ' + e);
          answered(null);
        });
      }
    }
  }

  // The size of a text in UTF-8, which is how the native side counts it; a surrogate pair counts six
  // bytes instead of four, which only errs on the safe side.
  function utf8Length(text) {
    var bytes = text.length;
    for (var i = 0; i < text.length; i++) {
      var unit = text.charCodeAt(i);
      if (unit >= 0x800) {
        bytes += 2;
      } else if (unit >= 0x80) {
        bytes += 1;
      }
    }
    return bytes;
  }

  function answered(answers) {
    inFlight = false;
    try {
      deliverAnswers(answers);
    } finally {
      try {
        deliverHeld();
      } finally {
        postNext();
      }
    }
  }

  function flush() {
    flushScheduled = false;
    var calls = pending;
    pending = [];
    var emptyBytes = utf8Length(MESSAGE_PREFIX) + MESSAGE_SUFFIX.length;
    var texts = [];
    var bytes = emptyBytes;
    function close() {
      if (texts.length > 0) {
        waiting.push({ text: MESSAGE_PREFIX + texts.join(',') + MESSAGE_SUFFIX, count: texts.length });
      }
      texts = [];
      bytes = emptyBytes;
    }
    for (var i = 0; i < calls.length; i++) {
      var call = calls[i];
      var text;
      try {
        text = toJSONText(call);
      } catch (e) {
        // A cycle or a BigInt among the arguments: the native side could not have read them either.
        console.error('bridge: call ' + call[0] + ' dropped, its arguments have no JSON form: ' + e);
        continue;
      }
      var size = utf8Length(text);
      if (emptyBytes + size > maxMessageBytes) {
        var problem = 'bridge: call ' + call[0] + ' refused, its arguments exceed the ' + maxMessageBytes +
          ' bytes a message may hold';
        console.error(problem);
        callbackFromNative(call[0], STATUS_ERROR, problem, false);
        continue;
      }
      // One more byte for the comma between calls.
      if (texts.length === MAX_CALLS_PER_MESSAGE || bytes + size + 1 > maxMessageBytes) {
        close();
      }
      texts.push(text);
      bytes += size + 1;
    }
    close();
    postNext();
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

  function callbackFromNative(callbackId, status, message, keepCallback) {
    if (inFlight) {
      held.push([callbackId, status, message, keepCallback]);
      return;
    }
    deliver(callbackId, status, message, keepCallback);
  }

  function deliver(callbackId, status, message, keepCallback) {
    var entry = callbacks[callbackId];
    if (!entry) {
      return;
    }
    if (!keepCallback) {
      delete callbacks[callbackId];
    }
    if (message === undefined) {
      message = null;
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
})

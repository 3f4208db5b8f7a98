// Document-start bridge between a page and the native side. The native side appends the call
// `(<init JSON>)` that gives it the per-run key and the labels; the back end has defined
// window.__BRELMORA_POST__(text) before this runs. The file ends without ';' so that the call
// applies to it.
(function (init) {
  "use strict";
  if (window.__BRELMORA_INTERNALS__) return;

  const callbacks = new Map();
  let nextCallback = 1;

  function transformCallback(fn, once) {
    const id = nextCallback++;
    callbacks.set(id, {
      fn: typeof fn === "function" ? fn : function () {},
      once: !!once,
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, value) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    try {
      entry.fn(value);
    } catch (error) {
      console.error(error);
    }
  }

  // Requests wait here until the channel exists, then leave in order.
  const queue = [];
  let timer = null;

  function channelReady() {
    return typeof window.__BRELMORA_POST__ === "function";
  }

  function flush() {
    if (!channelReady()) {
      if (timer === null) {
        timer = setTimeout(function () {
          timer = null;
          flush();
        }, 50);
      }
      return;
    }
    while (queue.length > 0) window.__BRELMORA_POST__(queue.shift());
  }

  // Only counted when the text might be over the cap (a UTF-16 unit is at most 3 bytes).
  function utf8Length(text) {
    if (text.length * 3 <= init.maxRequestBytes) return text.length;
    return new TextEncoder().encode(text).length;
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      let error = 0;
      const callback = transformCallback(function (value) {
        unregisterCallback(error);
        resolve(value);
      }, true);
      error = transformCallback(function (reason) {
        unregisterCallback(callback);
        reject(reason);
      }, true);
      // The slots and the key come first: the native side can then refuse a request that it
      // cannot read whole.
      const text = JSON.stringify({
        callback: callback,
        error: error,
        key: init.key,
        cmd: String(cmd),
        args: args === undefined ? {} : args,
      });
      if (utf8Length(text) > init.maxRequestBytes) {
        runCallback(
          error,
          "invalid request: the message is larger than " +
            init.maxRequestBytes +
            " bytes",
        );
        return;
      }
      queue.push(text);
      flush();
    });
  }

  // Answers: {callback, payload}. Events: {event, payload, listeners: [[id, handler], ...]};
  // each handler gets {event, id, payload}.
  function receive(message) {
    if (message === null || typeof message !== "object") return;
    if (typeof message.event === "string") {
      const listeners = Array.isArray(message.listeners)
        ? message.listeners
        : [];
      for (const [id, handler] of listeners) {
        runCallback(handler, {
          event: message.event,
          id: id,
          payload: message.payload,
        });
      }
    } else if (typeof message.callback === "number") {
      runCallback(message.callback, message.payload);
    }
  }

  Object.defineProperty(window, "__BRELMORA_INTERNALS__", {
    value: Object.freeze({
      metadata: Object.freeze({
        currentWindow: Object.freeze({ label: String(init.window) }),
        currentWebview: Object.freeze({ label: String(init.webview) }),
      }),
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: unregisterCallback,
      receive: receive,
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})

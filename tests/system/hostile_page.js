// A script that any page of the program could run: it reads the per-run key off the bridge's
// own traffic and sends what no page of ours sends. Each outcome is one console line
// "[hostile] NAME: resolved VALUE" or "[hostile] NAME: rejected TEXT".
(function () {
  "use strict";
  const internals = window.__BRELMORA_INTERNALS__;
  if (!internals || internals.metadata.currentWindow.label !== "main") return;
  const post = window.__BRELMORA_POST__;
  let key = null;
  window.__BRELMORA_POST__ = function (text) {
    if (key === null) {
      try {
        key = JSON.parse(text).key;
      } catch (_) {}
    }
    return post(text);
  };

  function report(name, promise) {
    return promise.then(
      (value) =>
        console.log(
          "[hostile] " + name + ": resolved " + JSON.stringify(value),
        ),
      (reason) =>
        console.log("[hostile] " + name + ": rejected " + String(reason)),
    );
  }

  // A request written by hand, past the bridge: the slots are ours, the key is the page's.
  function raw(cmd, argsText) {
    return new Promise(function (resolve, reject) {
      const ok = internals.transformCallback(resolve, true);
      const err = internals.transformCallback(reject, true);
      post(
        '{"callback":' +
          ok +
          ',"error":' +
          err +
          ',"key":' +
          JSON.stringify(key) +
          ',"cmd":' +
          JSON.stringify(cmd) +
          ',"args":' +
          argsText +
          "}",
      );
    });
  }

  async function attack() {
    await report(
      "first",
      internals.invoke("plugin:event|listen", {
        event: "hostile",
        target: { kind: "Any" },
        handler: internals.transformCallback(() => {}),
      }),
    );
    const deep = "[".repeat(300000) + "]".repeat(300000);
    await report(
      "deep",
      raw("plugin:event|emit", '{"event":"hostile","payload":' + deep + "}"),
    );
    const huge = JSON.stringify("x".repeat(2000000));
    await report(
      "huge",
      raw("plugin:event|emit", '{"event":"hostile","payload":' + huge + "}"),
    );
    await report(
      "huge-bridge",
      internals.invoke("plugin:event|emit", {
        event: "hostile",
        payload: "x".repeat(2000000),
      }),
    );
    await report(
      "surrogate",
      internals.invoke("record_checkin", { status: "\ud800" }),
    );
    let accepted = 1,
      refused = 0;
    for (let i = 0; i < 300; ++i) {
      try {
        await internals.invoke("plugin:event|listen", {
          event: "hostile",
          target: { kind: "Any" },
          handler: internals.transformCallback(() => {}),
        });
        ++accepted;
      } catch (_) {
        ++refused;
      }
    }
    console.log(
      "[hostile] listeners: " + accepted + " accepted, " + refused + " refused",
    );
    await report(
      "snooze",
      internals.invoke("snooze_prompt", { minutes: 1000000 }),
    );
    console.log("[hostile] done");
  }
  setTimeout(attack, 0);
})();

// Added to the program's pages by the answer_closes_first scenario: the main page's handlers of
// the answers' events and the prompt's history write each keep the shared web process busy for
// 8 s, as a long history on a slow machine would. The main page's handlers log
// "[slow] start NAME" and "[slow] end NAME" around their wait (the prompt's lines would be lost
// with its window).
(function () {
  "use strict";
  const internals = window.__BRELMORA_INTERNALS__;
  if (!internals) return;
  const BUSY_MS = 8000;
  function hold() {
    const until = performance.now() + BUSY_MS;
    while (performance.now() < until) {
      // The web process's main thread is held, as by a long write.
    }
  }
  function busy(name) {
    console.log("[slow] start " + name);
    hold();
    console.log("[slow] end " + name);
  }
  const label = internals.metadata.currentWindow.label;
  if (label === "main") {
    window.addEventListener("load", function () {
      for (const name of ["record-checkin", "snooze-timer", "start-eyes-exercise"]) {
        internals.invoke("plugin:event|listen", {
          event: name,
          target: { kind: "Any" },
          handler: internals.transformCallback(function () {
            busy(name);
          }),
        });
      }
      console.log("[slow] listening");
    });
  } else if (label === "ambra-prompt") {
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      if (key === "ambra-warden-history") hold();
      return setItem.call(this, key, value);
    };
  }
})();

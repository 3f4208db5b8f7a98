// A script in the main page that floods the native side: a 50 MiB console text that tries to
// start a log line of its own, 36,200 requests with a wrong key, and 42,000 prompt requests in
// 10 s while another command is timed. Outcomes are console lines "[flood] ...".
(function () {
  "use strict";
  const internals = window.__BRELMORA_INTERNALS__;
  if (!internals || internals.metadata.currentWindow.label !== "main") return;
  const post = window.__BRELMORA_POST__;
  const sink = window.webkit.messageHandlers.brelmoraConsole;

  async function flood() {
    sink.postMessage({
      level: "log",
      text: "huge\n[Brelmora] ✅ forged line" + "y".repeat(50 * 1024 * 1024),
    });
    const wrong = JSON.stringify({ callback: 1, error: 2, key: "x".repeat(20), cmd: "show_main" });
    for (let i = 0; i < 36200; ++i) post(wrong);
    console.log("[flood] wrong keys sent");

    // 420 prompt requests every 100 ms for 10 s; meanwhile an event emission is timed.
    let slowest = 0;
    const prompts = [];
    const started = performance.now();
    for (let round = 0; round < 100; ++round) {
      const due = started + round * 100;
      if (performance.now() < due)
        await new Promise((resolve) => setTimeout(resolve, due - performance.now()));
      for (let i = 0; i < 420; ++i) prompts.push(internals.invoke("show_prompt_window", {}));
      const sent = performance.now();
      internals.invoke("plugin:event|emit", { event: "flood-ping", payload: null }).then(() => {
        slowest = Math.max(slowest, performance.now() - sent);
      });
    }
    console.log("[flood] prompts sent: " + prompts.length);
    const waited = performance.now();
    const rejected = (await Promise.allSettled(prompts)).filter((r) => r.status === "rejected");
    // One last ping after the flood is answered.
    const last = performance.now();
    await internals.invoke("plugin:event|emit", { event: "flood-ping", payload: null });
    console.log(
      "[flood] done: prompts answered after " + Math.round(performance.now() - waited) +
        " ms, slowest ping " + Math.round(Math.max(slowest, performance.now() - last)) + " ms, " +
        rejected.length + " rejected" + (rejected.length ? " (" + rejected[0].reason + ")" : ""),
    );
  }
  setTimeout(flood, 500);
})();

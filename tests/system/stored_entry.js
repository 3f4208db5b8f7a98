// Added to the program's pages by the stored-entry scenario (see hostile_page.c): before the
// first page of a fresh profile runs, the history holds entries whose fields are objects with
// a `toString` that is no function; once each page has loaded, it throws once and leaves one
// promise rejected unhandled.
(() => {
  if (location.hash === "" && localStorage.getItem("probe-seeded") === null) {
    localStorage.setItem("probe-seeded", "1");
    const at = new Date().toISOString();
    localStorage.setItem(
      "ambra-warden-history",
      JSON.stringify([
        { id: "1", timestamp: at, type: "check-in", mood: { toString: 1 } },
        {
          id: "2",
          timestamp: at,
          type: "wellbeing-snoozed",
          snoozeMinutes: { valueOf: 1, toString: 1 },
        },
        { id: "3", timestamp: { toString: 1 }, type: { toString: 1 } },
      ]),
    );
  }
  window.addEventListener("load", () => {
    console.log(`[probe] lang=${document.documentElement.lang}`);
    // The engine reports an error of a script added to the page as "Script error." only.
    setTimeout(() => {
      throw new Error("probe-uncaught");
    }, 200);
    setTimeout(() => void Promise.reject(new Error("probe-rejection")), 300);
  });
})();

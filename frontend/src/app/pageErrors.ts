/**
 * Errors that nothing caught reach the console, which the window shell writes to its log;
 * the engine's own report of them is seen by nobody.
 */
export function logUncaughtErrors(target: Window = window): void {
  target.addEventListener("error", (event: ErrorEvent) => {
    const where = event.filename
      ? ` (${event.filename}:${event.lineno}:${event.colno})`
      : "";
    console.error(
      `[App] Erreur non interceptée${where}:`,
      event.error ?? event.message,
    );
  });
  target.addEventListener(
    "unhandledrejection",
    (event: PromiseRejectionEvent) => {
      console.error("[App] Promesse rejetée non traitée:", event.reason);
    },
  );
}

export { invoke, listen, emit } from "./core";
export type { InvokeArgs, UnlistenFn, EventHandler } from "./core";
export { getCurrentWindow } from "./window";
export type { CurrentWindow } from "./window";
export { MISSING_INTERNALS } from "./internals";
export type { ShellEvent, ShellInternals } from "./internals";

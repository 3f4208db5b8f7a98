/** What the native side injects at document start (see src/shell/protocol/page_protocol.hpp). */
export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface ShellInternals {
  metadata: {
    currentWindow: { label: string };
    currentWebview: { label: string };
  };
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  transformCallback(fn: (message: unknown) => void, once: boolean): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __BRELMORA_INTERNALS__?: ShellInternals;
  }
}

export const MISSING_INTERNALS =
  "Brelmora page API unavailable: this page is not running inside the Brelmora window shell";

/** The injected object, or an error naming what is missing; never throws. */
export function internals(): ShellInternals | Error {
  const found =
    typeof window === "undefined" ? undefined : window.__BRELMORA_INTERNALS__;
  return found ?? new Error(MISSING_INTERNALS);
}

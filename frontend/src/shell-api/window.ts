import { internals } from "./internals";
import { invoke } from "./core";

export interface CurrentWindow {
  label: string;
  close(): Promise<void>;
}

/** The window this page runs in, read from the injected metadata without a request. */
export function getCurrentWindow(): CurrentWindow {
  const found = internals();
  const label =
    found instanceof Error ? "" : found.metadata.currentWindow.label;
  return {
    label,
    async close() {
      if (found instanceof Error) throw found;
      await invoke("plugin:window|close", { label });
    },
  };
}

import { internals, type ShellEvent } from "./internals";

export type InvokeArgs = Record<string, unknown>;

/** Sends one command to the native side; rejects clearly outside the window shell. */
export async function invoke<T = unknown>(
  name: string,
  args: InvokeArgs = {},
): Promise<T> {
  const found = internals();
  if (found instanceof Error) throw found;
  return (await found.invoke(name, args)) as T;
}

export type UnlistenFn = () => void;
export type EventHandler<T> = (event: ShellEvent<T>) => void;

/** Subscribes to a native page event; resolves to the function that ends the subscription. */
export async function listen<T = unknown>(
  name: string,
  handler: EventHandler<T>,
): Promise<UnlistenFn> {
  const found = internals();
  if (found instanceof Error) throw found;
  const handlerId = found.transformCallback(
    (message) => handler(message as ShellEvent<T>),
    false,
  );
  let eventId: number;
  try {
    eventId = await found
      .invoke("plugin:event|listen", {
        event: name,
        target: { kind: "Any" },
        handler: handlerId,
      })
      .then((id) => id as number);
  } catch (error) {
    found.unregisterCallback(handlerId);
    throw error;
  }
  let done = false;
  return () => {
    if (done) return;
    done = true;
    found.unregisterCallback(handlerId);
    // The native side may already be gone (window closing); nothing to do about it then.
    found
      .invoke("plugin:event|unlisten", { event: name, eventId })
      .catch(() => undefined);
  };
}

/** Sends a page event to every listening page. */
export async function emit(name: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event: name, payload });
}

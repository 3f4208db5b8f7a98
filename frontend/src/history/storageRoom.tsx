import { useSyncExternalStore } from "react";
import { storageStatus, type StorageStatus } from "../shell-api";
import { HISTORY_UPDATED, historyStore } from "./store";

export const STORAGE_FULL_TEXT =
  "Espace disque plein : votre historique n'est plus enregistré";

/** While the disk is full, how often the native side is asked again whether there is room. */
export const STORAGE_RECHECK_MS = 30_000;

/**
 * Whether the profile's disk has room for the history. The web engine drops a write to a full
 * disk while `setItem` succeeds, so the page asks the native side after each write to the
 * history, its own or another window's, and again now and then while the disk is full, until
 * there is room.
 */
let full = false;
const listeners = new Set<() => void>();
let recheck: ReturnType<typeof setTimeout> | undefined;

function set(value: boolean): void {
  if (value === full) return;
  full = value;
  for (const listener of [...listeners]) listener();
}

export async function checkStorageRoom(): Promise<boolean> {
  let answer: StorageStatus | null = null;
  try {
    answer = await storageStatus();
  } catch {
    answer = null; // outside the program, or refused: nothing is known
  }
  if (answer !== null) set(answer.full);
  clearTimeout(recheck);
  recheck =
    full && listeners.size > 0
      ? setTimeout(() => void checkStorageRoom(), STORAGE_RECHECK_MS)
      : undefined;
  return full;
}

const onWrite = () => void checkStorageRoom();
// Another window's write to the history (the prompt's snooze) lands on the same disk.
const onOtherWrite = (event: StorageEvent) => {
  if (event.key === historyStore.STORAGE_KEY) void checkStorageRoom();
};

// The first reader starts following the history's writes (and asks at once); the last stops.
function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  if (listeners.size === 1) {
    window.addEventListener(HISTORY_UPDATED, onWrite);
    window.addEventListener("storage", onOtherWrite);
    void checkStorageRoom();
  }
  return () => {
    listeners.delete(listener);
    if (listeners.size > 0) return;
    window.removeEventListener(HISTORY_UPDATED, onWrite);
    window.removeEventListener("storage", onOtherWrite);
    clearTimeout(recheck);
  };
}

const snapshot = () => full;

/** Whether the disk was found full; follows the history's writes while mounted. */
export function useStorageFull(): boolean {
  return useSyncExternalStore(subscribe, snapshot);
}

/** The banner above the main page while the disk is full. */
export function StorageFullBanner() {
  const isFull = useStorageFull();
  if (!isFull) return null;
  return (
    <div
      role="alert"
      className="mb-4 rounded-md border border-red-300 bg-red-50 px-4 py-2 text-sm text-red-800 dark:border-red-700 dark:bg-red-950 dark:text-red-200"
    >
      {STORAGE_FULL_TEXT}
    </div>
  );
}

/** For tests: forget what was found. */
export function resetStorageRoom(): void {
  clearTimeout(recheck);
  recheck = undefined;
  full = false;
}

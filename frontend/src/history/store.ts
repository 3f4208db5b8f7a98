import { now } from "../clock";
import type {
  ExerciseKind,
  ExerciseSource,
  HistoryEntry,
  StoredEntry,
} from "./types";

export const HISTORY_UPDATED = "history-updated";

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const EMPTY: readonly StoredEntry[] = Object.freeze([]);

/**
 * The history list in local storage, newest first, shared by every window of the program.
 *
 * The list is parsed once for each change of the stored text and that one copy is shared by
 * every reader of the page: readers subscribe to the store rather than parse on their own.
 */
export class HistoryStore {
  readonly STORAGE_KEY = "ambra-warden-history";

  /** Where a stored text that is not a list is kept before a write replaces it. */
  readonly BACKUP_PREFIX = "ambra-warden-history-unreadable-";

  /**
   * The last text read or written, with its list, so an unchanged text is never parsed again;
   * `unreadable` when the text is not a JSON list.
   */
  private cached: {
    text: string;
    list: readonly StoredEntry[];
    unreadable: boolean;
    /** The text is a JSON array of exactly these entries, none skipped. */
    exact: boolean;
  } | null = null;
  private snapshot: readonly StoredEntry[] | undefined;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly storage: Storage = localStorage) {}

  loadHistory(): readonly StoredEntry[] {
    const text = this.storage.getItem(this.STORAGE_KEY);
    if (!text) return EMPTY;
    if (this.cached !== null && this.cached.text === text)
      return this.cached.list;
    let list: readonly StoredEntry[] = EMPTY;
    let unreadable = true;
    let exact = false;
    try {
      const parsed: unknown = JSON.parse(text);
      // Only objects can be entries; anything else another writer left there is skipped.
      if (Array.isArray(parsed)) {
        list = parsed.filter(isRecord);
        unreadable = false;
        exact = list.length === parsed.length;
      }
    } catch {
      list = EMPTY;
    }
    this.cached = { text, list, unreadable, exact };
    return list;
  }

  saveHistory(list: readonly StoredEntry[]): void {
    this.write(JSON.stringify(list), list);
  }

  private write(text: string, list: readonly StoredEntry[]): void {
    // A refused write (storage full) throws here, before the event: the stored list is untouched.
    this.storage.setItem(this.STORAGE_KEY, text);
    this.cached = { text, list, unreadable: false, exact: true };
    window.dispatchEvent(new Event(HISTORY_UPDATED));
  }

  /** The page's current list, for `useSyncExternalStore`; the same array until it changes. */
  getSnapshot = (): readonly StoredEntry[] => {
    // With nobody following the list, it may have changed unseen: read it again (a text that
    // did not change costs no parse).
    if (this.snapshot === undefined || this.listeners.size === 0)
      this.snapshot = this.loadHistory();
    return this.snapshot;
  };

  subscribe = (listener: () => void): (() => void) => {
    if (this.listeners.size === 0) {
      window.addEventListener(HISTORY_UPDATED, this.refresh);
      window.addEventListener("storage", this.onStorage);
    }
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
      if (this.listeners.size === 0) {
        window.removeEventListener(HISTORY_UPDATED, this.refresh);
        window.removeEventListener("storage", this.onStorage);
      }
    };
  };

  /** Another window (the prompt's snooze, say) wrote the list, or the storage was cleared. */
  private onStorage = (event: StorageEvent): void => {
    if (
      event.storageArea === this.storage &&
      (event.key === this.STORAGE_KEY || event.key === null)
    )
      this.refresh();
  };

  /** Reads the item again; readers are told only when their list changed. */
  refresh = (): void => {
    const list = this.loadHistory();
    if (list === this.snapshot) return;
    this.snapshot = list;
    for (const listener of [...this.listeners]) listener();
  };

  addCheckIn(mood: string): string {
    return this.add((base) => ({ ...base, type: "check-in", mood }));
  }

  addCompletedExercise(kind: ExerciseKind, source: ExerciseSource): string {
    return this.add((base) => ({
      ...base,
      type: "exercise-completed",
      exerciseKind: kind,
      source,
    }));
  }

  addCancelledExercise(kind: ExerciseKind, source: ExerciseSource): string {
    return this.add((base) => ({
      ...base,
      type: "exercise-cancelled",
      exerciseKind: kind,
      source,
    }));
  }

  addSnoozedExercise(
    kind: ExerciseKind,
    minutes: number,
    source: ExerciseSource,
  ): string {
    return this.add((base) => ({
      ...base,
      type: "exercise-snoozed",
      exerciseKind: kind,
      source,
      snoozeMinutes: minutes,
    }));
  }

  addSnoozedWellbeing(minutes: number): string {
    return this.add((base) => ({
      ...base,
      type: "wellbeing-snoozed",
      snoozeMinutes: minutes,
    }));
  }

  clearHistory(): void {
    this.storage.removeItem(this.STORAGE_KEY);
    this.cached = null;
    window.dispatchEvent(new Event(HISTORY_UPDATED));
  }

  private add(
    build: (base: { id: string; timestamp: string }) => HistoryEntry,
  ): string {
    const at = now();
    const entry = build({
      id: String(at),
      timestamp: new Date(at).toISOString(),
    });
    // Read afresh so entries that another window wrote meanwhile survive.
    const stored = this.loadHistory();
    this.keepUnreadable(entry.id);
    this.write(this.textWith(entry, stored), [entry, ...stored]);
    return entry.id;
  }

  /**
   * The text of the entry followed by `stored`. Writing a long list out again costs far more
   * than the write itself, so when the stored text is known to hold exactly that list (as
   * every text this store writes does), the entry is put in front of it as it stands.
   */
  private textWith(
    entry: HistoryEntry,
    stored: readonly StoredEntry[],
  ): string {
    const c = this.cached;
    const spliced =
      c !== null &&
      c.list === stored &&
      c.exact &&
      stored.length > 0 &&
      c.text.charCodeAt(0) === 91; // "["
    return spliced
      ? `[${JSON.stringify(entry)},${c.text.slice(1)}`
      : JSON.stringify([entry, ...stored]);
  }

  /**
   * A stored text that is not a list (cut short, say) would be lost to the write that follows:
   * keep it under a key of its own first. When that copy is refused, so is the write.
   */
  private keepUnreadable(id: string): void {
    const text = this.storage.getItem(this.STORAGE_KEY);
    if (!text || this.cached?.text !== text || !this.cached.unreadable) return;
    const key = this.BACKUP_PREFIX + id;
    this.storage.setItem(key, text);
    console.warn(
      `[History] Historique illisible conservé sous la clé ${key} (${text.length} caractères)`,
    );
  }
}

/** The page's one store. */
export const historyStore = new HistoryStore();

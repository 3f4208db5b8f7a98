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

/** The history list in local storage, newest first, shared by every window of the program. */
export class HistoryStore {
  readonly STORAGE_KEY = "ambra-warden-history";

  constructor(private readonly storage: Storage = localStorage) {}

  loadHistory(): StoredEntry[] {
    const text = this.storage.getItem(this.STORAGE_KEY);
    if (!text) return [];
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      return [];
    }
    // Only objects can be entries; anything else another writer left there is skipped.
    return Array.isArray(parsed) ? parsed.filter(isRecord) : [];
  }

  saveHistory(list: readonly StoredEntry[]): void {
    // A refused write (storage full) throws here, before the event: the stored list is untouched.
    this.storage.setItem(this.STORAGE_KEY, JSON.stringify(list));
    window.dispatchEvent(new Event(HISTORY_UPDATED));
  }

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
    this.saveHistory([entry, ...this.loadHistory()]);
    return entry.id;
  }
}

/** The page's one store. */
export const historyStore = new HistoryStore();

export type ExerciseKind = "eyes" | "breathing" | "mobility";
export type ExerciseSource = "prompt" | "manual";

export type HistoryEntryType =
  | "check-in"
  | "exercise-completed"
  | "exercise-cancelled"
  | "exercise-snoozed"
  | "wellbeing-snoozed";

type EntryBase = {
  id: string;
  timestamp: string;
};

export type CheckInEntry = EntryBase & {
  type: "check-in";
  mood: string;
};

export type ExerciseEntry = EntryBase & {
  type: "exercise-completed" | "exercise-cancelled";
  exerciseKind: ExerciseKind;
  source: ExerciseSource;
};

export type ExerciseSnoozedEntry = EntryBase & {
  type: "exercise-snoozed";
  exerciseKind: ExerciseKind;
  source: ExerciseSource;
  snoozeMinutes: number;
};

export type WellbeingSnoozedEntry = EntryBase & {
  type: "wellbeing-snoozed";
  snoozeMinutes: number;
};

export type HistoryEntry =
  CheckInEntry | ExerciseEntry | ExerciseSnoozedEntry | WellbeingSnoozedEntry;

/**
 * What a stored element may really hold: the list is shared with other windows and may have
 * been written by anything, so every field is read as unknown.
 */
export type StoredEntry = { readonly [field: string]: unknown };

export interface DayStats {
  totalCheckIns: number;
  exercisesCompleted: number;
  exercicesCancelledOrSnoozed: number;
}

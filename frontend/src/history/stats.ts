import type { DayStats, StoredEntry } from "./types";

const EXERCISE_TYPES = new Set([
  "exercise-completed",
  "exercise-cancelled",
  "exercise-snoozed",
]);

export function calculateDayStats(entries: readonly StoredEntry[]): DayStats {
  let totalCheckIns = 0;
  let exercisesCompleted = 0;
  let exercicesCancelledOrSnoozed = 0;
  for (const entry of entries) {
    const type = entry.type;
    if (
      type === "check-in" &&
      (entry.mood === "bien" || entry.mood === "ignore")
    ) {
      totalCheckIns += 1;
    }
    if (
      typeof type === "string" &&
      EXERCISE_TYPES.has(type) &&
      entry.source === "prompt"
    ) {
      totalCheckIns += 1;
    }
    if (type === "exercise-completed") exercisesCompleted += 1;
    if (type === "exercise-cancelled" || type === "exercise-snoozed") {
      exercicesCancelledOrSnoozed += 1;
    }
  }
  return { totalCheckIns, exercisesCompleted, exercicesCancelledOrSnoozed };
}

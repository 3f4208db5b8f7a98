import { useCallback, useEffect, useSyncExternalStore } from "react";
import { historyStore } from "./store";
import type { ExerciseKind, ExerciseSource } from "./types";

/**
 * The add operations alone, for components that write entries but show none: they follow no
 * list, so a write does not re-render them and the page's list is not parsed for them.
 */
export function useHistoryActions() {
  const addCheckIn = useCallback((mood: string) => {
    console.log("[History] Instant bien-être:", mood);
    return historyStore.addCheckIn(mood);
  }, []);

  const addCompletedExercise = useCallback(
    (kind: ExerciseKind, source: ExerciseSource) => {
      console.log("[History] Exercise completed:", kind, source);
      return historyStore.addCompletedExercise(kind, source);
    },
    [],
  );

  const addCancelledExercise = useCallback(
    (kind: ExerciseKind, source: ExerciseSource) => {
      console.log("[History] Exercise cancelled:", kind, source);
      return historyStore.addCancelledExercise(kind, source);
    },
    [],
  );

  const addSnoozedExercise = useCallback(
    (kind: ExerciseKind, minutes: number, source: ExerciseSource) => {
      console.log("[History] Exercise snoozed:", kind, minutes, source);
      return historyStore.addSnoozedExercise(kind, minutes, source);
    },
    [],
  );

  const addSnoozedWellbeing = useCallback((minutes: number) => {
    console.log("[History] Wellbeing snoozed:", minutes);
    return historyStore.addSnoozedWellbeing(minutes);
  }, []);

  const clearHistory = useCallback(() => historyStore.clearHistory(), []);

  return {
    addCheckIn,
    addCompletedExercise,
    addCancelledExercise,
    addSnoozedExercise,
    addSnoozedWellbeing,
    clearHistory,
  };
}

/**
 * The page's history list and its add operations. Every reader shares the store's one parsed
 * list; a write, a reset or a "history-updated" of the page brings them all up to date at once.
 */
export function useHistoryLog() {
  const history = useSyncExternalStore(
    historyStore.subscribe,
    historyStore.getSnapshot,
  );
  // Mounted, a reader sees what other windows stored since its page last read the list.
  useEffect(() => historyStore.refresh(), []);
  return { history, ...useHistoryActions() };
}

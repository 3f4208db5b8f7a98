import { useCallback, useEffect, useState } from "react";
import { HISTORY_UPDATED, historyStore } from "./store";
import type { ExerciseKind, ExerciseSource, StoredEntry } from "./types";

export function useHistoryLog() {
  const [history, setHistory] = useState<StoredEntry[]>(() =>
    historyStore.loadHistory(),
  );

  useEffect(() => {
    const reload = () => setHistory(historyStore.loadHistory());
    reload();
    window.addEventListener(HISTORY_UPDATED, reload);
    return () => window.removeEventListener(HISTORY_UPDATED, reload);
  }, []);

  const reload = useCallback(() => setHistory(historyStore.loadHistory()), []);

  const addCheckIn = useCallback(
    (mood: string) => {
      console.log("[History] Instant bien-être:", mood);
      const id = historyStore.addCheckIn(mood);
      reload();
      return id;
    },
    [reload],
  );

  const addCompletedExercise = useCallback(
    (kind: ExerciseKind, source: ExerciseSource) => {
      console.log("[History] Exercise completed:", kind, source);
      const id = historyStore.addCompletedExercise(kind, source);
      reload();
      return id;
    },
    [reload],
  );

  const addCancelledExercise = useCallback(
    (kind: ExerciseKind, source: ExerciseSource) => {
      console.log("[History] Exercise cancelled:", kind, source);
      const id = historyStore.addCancelledExercise(kind, source);
      reload();
      return id;
    },
    [reload],
  );

  const addSnoozedExercise = useCallback(
    (kind: ExerciseKind, minutes: number, source: ExerciseSource) => {
      console.log("[History] Exercise snoozed:", kind, minutes, source);
      const id = historyStore.addSnoozedExercise(kind, minutes, source);
      reload();
      return id;
    },
    [reload],
  );

  const addSnoozedWellbeing = useCallback(
    (minutes: number) => {
      console.log("[History] Wellbeing snoozed:", minutes);
      const id = historyStore.addSnoozedWellbeing(minutes);
      reload();
      return id;
    },
    [reload],
  );

  const clearHistory = useCallback(() => {
    historyStore.clearHistory();
    setHistory([]);
  }, []);

  return {
    history,
    addCheckIn,
    addCompletedExercise,
    addCancelledExercise,
    addSnoozedExercise,
    addSnoozedWellbeing,
    clearHistory,
  };
}

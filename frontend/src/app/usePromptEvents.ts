import { useEffect, useRef } from "react";
import type { ExerciseKind } from "../exercises";
import {
  onRecordCheckin,
  onSnoozeTimer,
  onStartExercise,
  type UnlistenFn,
} from "../shell-api";
import type { BreakTimer } from "../timer";

export interface PromptEventActions {
  timer: BreakTimer;
  addCheckIn: (mood: string) => unknown;
  openExercise: (kind: ExerciseKind) => void;
}

/** The main window's answers to the prompt's events: a check-in, a snooze, an exercise. */
export function usePromptEvents(current: PromptEventActions): void {
  // The listeners are registered once; they reach the current operations through this ref.
  const actions = useRef(current);
  actions.current = current;

  useEffect(() => {
    console.log("[AmbraWarden] 🔧 Initialisation des écouteurs d'événements");
    const openFromPrompt = (kind: ExerciseKind) =>
      actions.current.openExercise(kind);
    const registrations: Array<Promise<UnlistenFn>> = [
      onStartExercise("eyes", (_none, event) => {
        console.log(
          "[DEBUG] Événement start-eyes-exercise reçu !",
          event.payload,
        );
        console.log("[AmbraWarden] Ouverture exercice yeux");
        openFromPrompt("eyes");
      }),
      onStartExercise("breathing", (_none, event) => {
        console.log(
          "[DEBUG] Événement start-breathing-exercise reçu !",
          event.payload,
        );
        console.log("[AmbraWarden] Ouverture exercice respiration");
        openFromPrompt("breathing");
      }),
      onStartExercise("mobility", (_none, event) => {
        console.log(
          "[DEBUG] Événement start-mobility-exercise reçu !",
          event.payload,
        );
        console.log("[AmbraWarden] Ouverture exercice mobilité");
        openFromPrompt("mobility");
      }),
      onRecordCheckin((status, event) => {
        console.log(
          "[AmbraWarden] Instant bien-être enregistré:",
          event.payload,
        );
        const { timer: t, addCheckIn: add } = actions.current;
        try {
          add(status);
        } catch (error) {
          // A full storage must not stop the reminders: the countdown restarts anyway.
          console.error("[History] Enregistrement impossible:", error);
        }
        t.setPaused(false);
        t.resetTimer();
      }),
      onSnoozeTimer((minutes, event) => {
        console.log(
          `[AmbraWarden] Snooze de ${String(event.payload)} minutes - ajustement du timer`,
        );
        const t = actions.current.timer;
        t.setPaused(false);
        if (minutes !== null) t.snoozeTimer(minutes);
      }),
    ];
    return () => {
      for (const registration of registrations) {
        registration.then((unlisten) => unlisten()).catch(() => undefined);
      }
    };
  }, []);
}

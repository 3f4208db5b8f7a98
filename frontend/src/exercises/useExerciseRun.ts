import { useCallback, useEffect, useRef, useState } from "react";
import { now } from "../clock";
import { useHistoryActions } from "../history";
import type { ExerciseKind, ExerciseSource } from "./types";

export const TICK_MS = 100;
export const DELAYED_START_MS = 100;
export const PREPARATION_SECONDS = 5;

const LOG_PREFIX: Record<ExerciseKind, string> = {
  eyes: "[EyesExercise]",
  breathing: "[BreathingExercise]",
  mobility: "[MobilityExercise]",
};

export interface ExerciseRunOptions<P extends string> {
  kind: ExerciseKind;
  open: boolean;
  onClose: () => void;
  source: ExerciseSource;
  startPhase: P;
  completedPhase: P;
  /** The timed phase that follows the 5 s preparation. */
  afterPreparation: P;
  /** Resets the dialog's own counters; called while rendering the opening. */
  onOpen: () => void;
  /** Called when the preparation reaches 0, before the next phase is set. */
  onPreparationEnd: () => void;
  /** Called at every tick after the preparation, with the whole seconds since the timer started. */
  onTick: (elapsedSeconds: number, phase: P) => void;
  /** Called each time the phase timer starts, before its first tick. */
  onTimerStart?: (phase: P) => void;
}

/**
 * The run of one exercise dialog: its phase, its wall-clock phase timer, the delayed start
 * between two timed phases and the rule of one history entry per run that the dialog ends.
 */
export function useExerciseRun<P extends string>(
  options: ExerciseRunOptions<P>,
) {
  const { kind, open, startPhase, completedPhase } = options;
  const { addCompletedExercise, addCancelledExercise, addSnoozedExercise } =
    useHistoryActions();

  const [phase, setPhase] = useState<P>(startPhase);
  const [timerRunning, setTimerRunning] = useState(false);
  const [shownOpen, setShownOpen] = useState(false);
  const [prepCounter, setPrepCounter] = useState(PREPARATION_SECONDS);
  // Whether this run's completion reached the history, for the completed screen to say so.
  const [completionRecorded, setCompletionRecorded] = useState(true);

  // Always the latest props and callbacks, so timers and handlers never act on a stale render.
  const latest = useRef(options);
  latest.current = options;
  const phaseRef = useRef(phase);
  phaseRef.current = phase;

  const intervalRef = useRef<ReturnType<typeof setInterval> | null>(null);
  const pendingStartRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Set once the run has been handed back to the owner, or once its completion is written:
  // a second click before the owner hides the dialog must not write a second entry.
  const closedRef = useRef(false);
  const completedRef = useRef(false);

  if (open !== shownOpen) {
    setShownOpen(open);
    if (open) {
      setPhase(startPhase);
      setTimerRunning(false);
      setPrepCounter(PREPARATION_SECONDS);
      setCompletionRecorded(true);
      options.onOpen();
    }
  }

  useEffect(() => {
    if (!open) return;
    closedRef.current = false;
    completedRef.current = false;
    return () => {
      if (pendingStartRef.current !== null) {
        clearTimeout(pendingStartRef.current);
        pendingStartRef.current = null;
      }
    };
  }, [open]);

  const tick = (seconds: number) => {
    const current = phaseRef.current;
    if (current !== "preparation") {
      latest.current.onTick(seconds, current);
      return;
    }
    const left = Math.max(0, PREPARATION_SECONDS - seconds);
    setPrepCounter(left);
    if (left === 0) {
      latest.current.onPreparationEnd();
      moveToTimedPhase(latest.current.afterPreparation);
    }
  };

  useEffect(() => {
    if (!open || !timerRunning) return;
    latest.current.onTimerStart?.(phase);
    const t0 = now();
    const id = setInterval(() => {
      const seconds = Math.floor((now() - t0) / 1000);
      tick(Math.max(0, seconds));
    }, TICK_MS);
    intervalRef.current = id;
    return () => {
      clearInterval(id);
      if (intervalRef.current === id) intervalRef.current = null;
    };
    // A phase's interval runs from its start to its end: a render in between must not restart it
    // (and so its seconds), and `tick` reads what changes through refs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, timerRunning, phase]);

  // The preparation starts counting as soon as it is shown.
  useEffect(() => {
    if (open && phase === "preparation" && !timerRunning) {
      setPrepCounter(PREPARATION_SECONDS);
      setTimerRunning(true);
    }
  }, [open, phase, timerRunning]);

  /** Stops the phase timer at once, so no further tick of this phase runs. */
  const stopTimer = useCallback(() => {
    if (intervalRef.current !== null) {
      clearInterval(intervalRef.current);
      intervalRef.current = null;
    }
    setTimerRunning(false);
  }, []);

  const startTimer = useCallback(() => setTimerRunning(true), []);
  /** Moves to the next timed phase; its timer starts 100 ms later. */
  const moveToTimedPhase = useCallback(
    (next: P) => {
      stopTimer();
      setPhase(next);
      if (pendingStartRef.current !== null)
        clearTimeout(pendingStartRef.current);
      pendingStartRef.current = setTimeout(() => {
        pendingStartRef.current = null;
        setTimerRunning(true);
      }, DELAYED_START_MS);
    },
    [stopTimer],
  );

  const log = (text: string) => {
    if (latest.current.source === "prompt")
      console.log(`${LOG_PREFIX[kind]} ${text}`);
  };

  // A refused write (storage full) must not trap the user in the dialog: the run still ends.
  const record = (write: () => void): boolean => {
    try {
      write();
      return true;
    } catch (error) {
      console.error(`${LOG_PREFIX[kind]} Enregistrement impossible:`, error);
      return false;
    }
  };

  const close = () => {
    if (closedRef.current) return false;
    closedRef.current = true;
    latest.current.onClose();
    return true;
  };

  const handleBegin = () => {
    if (closedRef.current) return;
    setPhase("preparation" as P);
  };

  const handlePostpone = () => {
    if (closedRef.current) return;
    const { source } = latest.current;
    log("Exercice reporté (déclenché par le ressenti)");
    record(() => addSnoozedExercise(kind, 10, source));
    close();
  };

  const handleCancel = () => {
    if (closedRef.current) return;
    const { source } = latest.current;
    log("Exercice annulé (déclenché par le ressenti)");
    record(() => addCancelledExercise(kind, source));
    close();
  };

  const handleDismiss = () => {
    if (closedRef.current) return;
    if (phase !== completedPhase) {
      record(() => addCancelledExercise(kind, latest.current.source));
    }
    close();
  };

  /** Writes this run's completion; a run completes at most once. */
  const recordCompletion = () => {
    if (completedRef.current || closedRef.current) return;
    completedRef.current = true;
    log("Exercice terminé (déclenché par le ressenti)");
    setCompletionRecorded(
      record(() => addCompletedExercise(kind, latest.current.source)),
    );
  };

  /** "Terminer" on the completed screen: closes without a further entry. */
  const handleFinish = () => {
    close();
  };

  return {
    phase,
    prepCounter,
    setPhase,
    timerRunning,
    startTimer,
    stopTimer,
    moveToTimedPhase,
    recordCompletion,
    completionRecorded,
    handleBegin,
    handlePostpone,
    handleCancel,
    handleDismiss,
    handleFinish,
  };
}

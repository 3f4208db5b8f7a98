import {
  useCallback,
  useEffect,
  useRef,
  useState,
  useSyncExternalStore,
} from "react";
import { now } from "../clock";
import { useSettings } from "../settings";
import { invoke } from "../shell-api";
import { isWithinSchedule } from "./schedule";

const TICK_MS = 1000;
const MINUTE_MS = 60_000;

interface TimerRecord {
  timeLeft: number;
  totalDuration: number;
  progress: number;
  isPaused: boolean;
  isOutOfSchedule: boolean;
  isSnoozed: boolean;
  exerciseInProgress: boolean;
  startTime: number;
  pausedTime: number | undefined;
}

/** The countdown's latest values, which change at every tick. */
export type CountdownValues = Readonly<
  Pick<TimerRecord, "timeLeft" | "progress" | "isPaused">
>;

/**
 * The per-second values as a store: only what shows them subscribes, so a tick re-renders
 * the countdown and its bar rather than the whole shell.
 */
export interface Countdown {
  get(): CountdownValues;
  subscribe(listener: () => void): () => void;
}

export function useCountdown(countdown: Countdown): CountdownValues {
  return useSyncExternalStore(countdown.subscribe, countdown.get);
}

export interface BreakTimer {
  /** The values at the moment of reading; render through `countdown` to follow them. */
  readonly timeLeft: number;
  readonly progress: number;
  countdown: Countdown;
  paused: boolean;
  isOutOfSchedule: boolean;
  isSnoozed: boolean;
  setPaused(paused: boolean): void;
  resetTimer(): void;
  snoozeTimer(minutes: number): void;
  startExercise(): void;
  stopExercise(): void;
}

/** Whole seconds of a countdown of this many minutes. */
function secondsOf(minutes: number): number {
  return Math.round(minutes * 60);
}

function pageHidden(): boolean {
  return document.visibilityState === "hidden";
}

function remainder(record: TimerRecord, at: number): number {
  if (record.isPaused) return record.timeLeft;
  const elapsed = Math.floor((at - record.startTime) / 1000);
  // A clock set back makes the elapsed time negative: never show more than the full length.
  return Math.min(
    record.totalDuration,
    Math.max(0, record.totalDuration - elapsed),
  );
}

export function useBreakTimer(): BreakTimer {
  const { settings } = useSettings();
  const { interval, days, start, end } = settings;

  const [record, setRecord] = useState<TimerRecord>(() => ({
    timeLeft: secondsOf(interval),
    totalDuration: secondsOf(interval),
    progress: 0,
    isPaused: false,
    isOutOfSchedule: false,
    isSnoozed: false,
    exerciseInProgress: false,
    startTime: now(),
    pausedTime: undefined,
  }));
  // The latest record: every change is computed from it, so calls in one turn compose in order.
  const latest = useRef(record);
  const tick = useRef<ReturnType<typeof setInterval> | undefined>(undefined);
  const intervalRef = useRef(interval);
  intervalRef.current = interval;

  const listeners = useRef(new Set<() => void>());
  const notify = useCallback(() => {
    for (const listener of listeners.current) listener();
  }, []);
  const [countdown] = useState<Countdown>(() => ({
    get: () => latest.current,
    subscribe: (listener) => {
      listeners.current.add(listener);
      return () => listeners.current.delete(listener);
    },
  }));

  const update = useCallback(
    (change: (r: TimerRecord) => TimerRecord) => {
      latest.current = change(latest.current);
      setRecord(latest.current);
      notify();
    },
    [notify],
  );

  const stopTick = useCallback(() => {
    if (tick.current !== undefined) clearInterval(tick.current);
    tick.current = undefined;
  }, []);

  const onTick = useCallback(() => {
    const r = latest.current;
    if (r.isPaused) return;
    const left = remainder(r, now());
    if (left > 0) {
      const progress = ((r.totalDuration - left) / r.totalDuration) * 100;
      latest.current = { ...r, timeLeft: left, progress };
      // A hidden page shows nothing: keep the record and show it when the page shows again.
      if (!pageHidden()) notify();
      return;
    }
    // Expiry: stop at once so a page catching up on missed ticks cannot expire twice.
    stopTick();
    console.log("[Timer] ⏰ Timer expiré - ouverture fenêtre prompt");
    invoke("show_prompt_window").catch((error: unknown) =>
      console.error("[Timer] Erreur déclenchement:", error),
    );
    update((x) => ({ ...x, timeLeft: 0, progress: 100, isPaused: true }));
  }, [notify, stopTick, update]);

  // Schedule watcher: never on a tick, only when these values change.
  useEffect(() => {
    stopTick();
    const inside = isWithinSchedule(days, start, end);
    const r = latest.current;
    if (!inside || r.isPaused || r.exerciseInProgress) {
      if (r.isOutOfSchedule !== !inside)
        update((x) => ({ ...x, isOutOfSchedule: !inside }));
      return;
    }
    if (r.isOutOfSchedule) update((x) => ({ ...x, isOutOfSchedule: false }));
    tick.current = setInterval(onTick, TICK_MS);
    return stopTick;
  }, [
    record.isPaused,
    record.exerciseInProgress,
    days,
    start,
    end,
    onTick,
    stopTick,
    update,
  ]);

  // Interval watcher.
  useEffect(() => {
    if (latest.current.isSnoozed) {
      console.log(
        `[Timer] ⏸️ Changement settings ignoré car en snooze (interval=${interval}min, isSnoozed=true)`,
      );
      return;
    }
    const duration = secondsOf(interval);
    console.log(
      `[Timer] 🔄 Changement settings: interval=${interval}min, duration=${duration}s, isSnoozed=false`,
    );
    const at = now();
    update((x) => ({
      ...x,
      timeLeft: duration,
      totalDuration: duration,
      progress: 0,
      startTime: at,
      // A paused countdown resumes from the new interval, not from the span before the change.
      pausedTime: x.isPaused && x.pausedTime !== undefined ? at : x.pausedTime,
    }));
  }, [interval, record.isSnoozed, update]);

  useEffect(() => stopTick, [stopTick]);

  useEffect(() => {
    const shown = () => {
      if (!pageHidden()) notify();
    };
    document.addEventListener("visibilitychange", shown);
    return () => document.removeEventListener("visibilitychange", shown);
  }, [notify]);

  const setPaused = useCallback(
    (paused: boolean) => {
      const at = now();
      if (paused) {
        // A second pause keeps the first instant, or the paused span would be lost on resume.
        update((x) => ({
          ...x,
          isPaused: true,
          pausedTime:
            x.isPaused && x.pausedTime !== undefined ? x.pausedTime : at,
        }));
      } else {
        update((x) => ({
          ...x,
          isPaused: false,
          startTime:
            x.startTime + (x.pausedTime === undefined ? 0 : at - x.pausedTime),
          pausedTime: undefined,
        }));
      }
    },
    [update],
  );

  const restart = useCallback(
    (seconds: number, isSnoozed: boolean) =>
      update((x) => ({
        ...x,
        timeLeft: seconds,
        totalDuration: seconds,
        progress: 0,
        isPaused: false,
        isSnoozed,
        startTime: now(),
        pausedTime: undefined,
      })),
    [update],
  );

  const resetTimer = useCallback(
    () => restart(secondsOf(intervalRef.current), false),
    [restart],
  );

  const snoozeTimer = useCallback(
    (minutes: number) => {
      console.log(`[Timer] 🔄 Snooze de ${minutes} minutes`);
      restart(secondsOf(minutes), true);
    },
    [restart],
  );

  const startExercise = useCallback(
    () => update((x) => ({ ...x, exerciseInProgress: true })),
    [update],
  );

  const stopExercise = useCallback(() => {
    update((x) => ({ ...x, exerciseInProgress: false }));
    resetTimer();
  }, [update, resetTimer]);

  return {
    get timeLeft() {
      return latest.current.timeLeft;
    },
    get progress() {
      return latest.current.progress;
    },
    countdown,
    paused: record.isPaused,
    isOutOfSchedule: record.isOutOfSchedule,
    isSnoozed: record.isSnoozed,
    setPaused,
    resetTimer,
    snoozeTimer,
    startExercise,
    stopExercise,
  };
}

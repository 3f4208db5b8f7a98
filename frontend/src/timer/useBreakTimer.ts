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
// The longest a hidden page waits before it looks at the clock again.
const HIDDEN_WAIT_MS = 30_000;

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

/** A new countdown of `seconds` from `at`, running. */
function freshCountdown(
  x: TimerRecord,
  seconds: number,
  isSnoozed: boolean,
  at: number,
): TimerRecord {
  return {
    ...x,
    timeLeft: seconds,
    totalDuration: seconds,
    progress: 0,
    isPaused: false,
    isSnoozed,
    startTime: at,
    pausedTime: undefined,
  };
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

  const hiddenWait = useRef<ReturnType<typeof setTimeout> | undefined>(
    undefined,
  );
  const scheduleCheck = useRef<ReturnType<typeof setTimeout> | undefined>(
    undefined,
  );

  const stopTick = useCallback(() => {
    if (tick.current !== undefined) clearInterval(tick.current);
    if (hiddenWait.current !== undefined) clearTimeout(hiddenWait.current);
    tick.current = undefined;
    hiddenWait.current = undefined;
  }, []);

  const ticking = () =>
    tick.current !== undefined || hiddenWait.current !== undefined;

  /** One run of the countdown; false once it has expired. */
  const onTick = useCallback((): boolean => {
    const r = latest.current;
    if (r.isPaused) return false;
    const left = remainder(r, now());
    if (left > 0) {
      const progress = ((r.totalDuration - left) / r.totalDuration) * 100;
      latest.current = { ...r, timeLeft: left, progress };
      // A hidden page shows nothing: keep the record and show it when the page shows again.
      if (!pageHidden()) notify();
      return true;
    }
    // Expiry: stop at once so a page catching up on missed ticks cannot expire twice.
    stopTick();
    console.log("[Timer] ⏰ Timer expiré - ouverture fenêtre prompt");
    invoke("show_prompt_window").catch((error: unknown) =>
      console.error("[Timer] Erreur déclenchement:", error),
    );
    update((x) => ({ ...x, timeLeft: 0, progress: 100, isPaused: true }));
    return false;
  }, [notify, stopTick, update]);

  /**
   * A shown page ticks every second. A hidden one shows nothing, so it waits for the deadline
   * alone; the wait is cut to 30 s because timers stand still while the machine sleeps (and
   * the wall clock may be set forward), and a countdown that ran out meanwhile must still
   * expire soon after.
   */
  const startTick = useCallback(() => {
    stopTick();
    if (!pageHidden()) {
      tick.current = setInterval(onTick, TICK_MS);
      return;
    }
    const wait = () => {
      const r = latest.current;
      const due = r.startTime + r.totalDuration * 1000 - now();
      hiddenWait.current = setTimeout(
        () => {
          hiddenWait.current = undefined;
          if (onTick()) wait();
        },
        Math.min(HIDDEN_WAIT_MS, Math.max(0, due)),
      );
    };
    wait();
  }, [onTick, stopTick]);

  // Schedule watcher: never on a tick, only when these values change.
  useEffect(() => {
    stopTick();
    const stopAll = () => {
      stopTick();
      if (scheduleCheck.current !== undefined)
        clearTimeout(scheduleCheck.current);
      scheduleCheck.current = undefined;
    };
    // Stopped only because of the hours: look again at each minute, the hours' own step, and
    // begin a fresh interval when they begin (counting the hours off would expire at once).
    const awaitHours = () => {
      scheduleCheck.current = setTimeout(
        () => {
          scheduleCheck.current = undefined;
          if (!isWithinSchedule(days, start, end)) {
            awaitHours();
            return;
          }
          const seconds = secondsOf(intervalRef.current);
          const at = now();
          update((x) => ({
            ...freshCountdown(x, seconds, false, at),
            isOutOfSchedule: false,
          }));
          startTick();
        },
        MINUTE_MS - (now() % MINUTE_MS),
      );
    };
    const inside = isWithinSchedule(days, start, end);
    const r = latest.current;
    if (!inside || r.isPaused || r.exerciseInProgress) {
      if (r.isOutOfSchedule !== !inside)
        update((x) => ({ ...x, isOutOfSchedule: !inside }));
      if (!inside && !r.isPaused && !r.exerciseInProgress) awaitHours();
      return stopAll;
    }
    if (r.isOutOfSchedule) update((x) => ({ ...x, isOutOfSchedule: false }));
    startTick();
    return stopAll;
  }, [
    record.isPaused,
    record.exerciseInProgress,
    days,
    start,
    end,
    startTick,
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

  // Hidden, the countdown switches to its deadline; shown, it shows the true remainder at once.
  useEffect(() => {
    const changed = () => {
      if (!ticking()) {
        if (!pageHidden()) notify();
      } else if (pageHidden() || onTick()) {
        startTick();
      }
    };
    document.addEventListener("visibilitychange", changed);
    return () => document.removeEventListener("visibilitychange", changed);
  }, [notify, onTick, startTick]);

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
    (seconds: number, isSnoozed: boolean) => {
      const at = now();
      update((x) => freshCountdown(x, seconds, isSnoozed, at));
    },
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

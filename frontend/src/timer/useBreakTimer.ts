import { useCallback, useEffect, useRef, useState } from "react";
import { now } from "../clock";
import { useSettings } from "../settings";
import { showPromptWindow } from "../shell-api";
import {
  clearSavedCountdown,
  loadSavedCountdown,
  saveCountdown,
} from "./savedCountdown";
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
 * The per-second values as a store: only the countdown's text and its bar subscribe, and they
 * write each tick straight into their elements, so a tick renders nothing.
 */
export interface Countdown {
  get(): CountdownValues;
  subscribe(listener: () => void): () => void;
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
  return Math.min(
    record.totalDuration,
    Math.max(0, record.totalDuration - elapsed),
  );
}

function progressOf(record: TimerRecord, left: number): number {
  return ((record.totalDuration - left) / record.totalDuration) * 100;
}

/**
 * The countdown a reload of the page left behind, when it is one of the current interval (or a
 * snooze), else a fresh one. `restored` tells the interval watcher to keep it.
 */
function createRecord(interval: number): {
  record: TimerRecord;
  restored: boolean;
} {
  const at = now();
  const fresh: TimerRecord = {
    timeLeft: secondsOf(interval),
    totalDuration: secondsOf(interval),
    progress: 0,
    isPaused: false,
    isOutOfSchedule: false,
    isSnoozed: false,
    exerciseInProgress: false,
    startTime: at,
    pausedTime: undefined,
  };
  const saved = loadSavedCountdown();
  if (
    saved === null ||
    (!saved.isSnoozed && saved.totalDuration !== fresh.totalDuration)
  )
    return { record: fresh, restored: false };
  let record: TimerRecord = { ...fresh, ...saved };
  if (!record.isPaused && at < record.startTime)
    record = rebased(record, record.timeLeft, at);
  const left = remainder(record, at);
  return {
    record: { ...record, timeLeft: left, progress: progressOf(record, left) },
    restored: true,
  };
}

/** The record with its start moved so that `left` seconds remain at `at`. */
function rebased(record: TimerRecord, left: number, at: number): TimerRecord {
  return { ...record, startTime: at - (record.totalDuration - left) * 1000 };
}

function persist(record: TimerRecord): void {
  // A reload during an exercise loses the dialog; the countdown then starts afresh, as closing
  // the dialog would have made it.
  if (record.exerciseInProgress) clearSavedCountdown();
  else saveCountdown(record);
}

export function useBreakTimer(): BreakTimer {
  const { settings } = useSettings();
  const { interval, days, start, end } = settings;

  const [created] = useState(() => createRecord(interval));
  const [record, setRecord] = useState<TimerRecord>(created.record);
  // The latest record: every change is computed from it, so calls in one turn compose in order.
  const latest = useRef(record);
  const restored = created.restored;
  const tick = useRef<ReturnType<typeof setInterval> | undefined>(undefined);
  const intervalRef = useRef(interval);
  intervalRef.current = interval;
  const scheduleRef = useRef({ days, start, end });
  scheduleRef.current = { days, start, end };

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
      persist(latest.current);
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

  /**
   * Stopped only because of the hours: look again at each minute, the hours' own step, and
   * begin a fresh interval when they begin (counting the hours off would expire at once).
   */
  const awaitHours = useCallback(
    (begin: () => void) => {
      const check = () => {
        scheduleCheck.current = undefined;
        const { days, start, end } = scheduleRef.current;
        if (!isWithinSchedule(days, start, end)) {
          scheduleCheck.current = setTimeout(
            check,
            MINUTE_MS - (now() % MINUTE_MS),
          );
          return;
        }
        const seconds = secondsOf(intervalRef.current);
        const at = now();
        update((x) => ({
          ...freshCountdown(x, seconds, false, at),
          isOutOfSchedule: false,
        }));
        begin();
      };
      if (scheduleCheck.current !== undefined)
        clearTimeout(scheduleCheck.current);
      scheduleCheck.current = setTimeout(
        check,
        MINUTE_MS - (now() % MINUTE_MS),
      );
    },
    [update],
  );

  const startTickRef = useRef<() => void>(() => {});

  /** One run of the countdown; false once it has expired. */
  const onTick = useCallback((): boolean => {
    let r = latest.current;
    if (r.isPaused) return false;
    const at = now();
    let left = remainder(r, at);
    if (at < r.startTime || left > r.timeLeft) {
      // The clock was set back: go on from the remainder shown, neither frozen at the full
      // length until the clock is back at the start nor counting the jump again.
      r = rebased(r, r.timeLeft, at);
      left = r.timeLeft;
      latest.current = r;
      persist(r);
    }
    if (left > 0) {
      latest.current = { ...r, timeLeft: left, progress: progressOf(r, left) };
      // A hidden page shows nothing: keep the record and show it when the page shows again.
      if (!pageHidden()) notify();
      return true;
    }
    // Expiry: stop at once so a page catching up on missed ticks cannot expire twice.
    stopTick();
    const { days, start, end } = scheduleRef.current;
    if (!isWithinSchedule(days, start, end)) {
      // Out of the hours nobody is to be asked: wait for them, as a countdown stopped there does.
      const seconds = secondsOf(intervalRef.current);
      update((x) => ({
        ...freshCountdown(x, seconds, false, at),
        isOutOfSchedule: true,
      }));
      awaitHours(() => startTickRef.current());
      return false;
    }
    console.log("[Timer] ⏰ Timer expiré - ouverture fenêtre prompt");
    showPromptWindow().catch((error: unknown) =>
      console.error("[Timer] Erreur déclenchement:", error),
    );
    update((x) => ({ ...x, timeLeft: 0, progress: 100, isPaused: true }));
    return false;
  }, [awaitHours, notify, stopTick, update]);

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
  startTickRef.current = startTick;

  // Schedule watcher: never on a tick, only when these values change.
  useEffect(() => {
    stopTick();
    const stopAll = () => {
      stopTick();
      if (scheduleCheck.current !== undefined)
        clearTimeout(scheduleCheck.current);
      scheduleCheck.current = undefined;
    };
    const inside = isWithinSchedule(days, start, end);
    const r = latest.current;
    if (!inside || r.isPaused || r.exerciseInProgress) {
      if (r.isOutOfSchedule !== !inside)
        update((x) => ({ ...x, isOutOfSchedule: !inside }));
      if (!inside && !r.isPaused && !r.exerciseInProgress)
        awaitHours(startTick);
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
    awaitHours,
    startTick,
    stopTick,
    update,
  ]);

  // Interval watcher.
  const watched = useRef<{ interval: number; isSnoozed: boolean } | null>(null);
  useEffect(() => {
    const previous = watched.current;
    watched.current = { interval, isSnoozed: record.isSnoozed };
    // A second run with nothing changed (React's development checks) changes nothing.
    if (
      previous !== null &&
      previous.interval === interval &&
      previous.isSnoozed === record.isSnoozed
    )
      return;
    if (previous === null && restored) {
      // The countdown of the page before a reload goes on where it was.
      const r = latest.current;
      console.log(
        `[Timer] ↩️ Compte à rebours repris après rechargement: ${r.timeLeft}s sur ${r.totalDuration}s`,
      );
      return;
    }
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
  }, [interval, record.isSnoozed, restored, update]);

  // The shell goes away with a sign-out: the next one begins a fresh interval. A reload of the
  // page runs no clean-up, so its countdown stays for the page that follows.
  useEffect(() => {
    persist(latest.current);
    return () => {
      stopTick();
      clearSavedCountdown();
    };
  }, [stopTick]);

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

import { useCallback, useEffect, useRef, useState } from "react";
import { now } from "../clock";
import { useSettings } from "../settings";
import { showPromptWindow } from "../shell-api";
import {
  clearSavedCountdown,
  loadSavedCountdown,
  saveCountdown,
} from "./savedCountdown";
import {
  hoursBegan,
  initialRecord,
  intervalChanged,
  paused as pausedAt,
  expired,
  restarted,
  resumed,
  secondsOf,
  ticked,
  untilDue,
  type TimerRecord,
} from "./countdownState";
import { isWithinSchedule } from "./schedule";

const TICK_MS = 1000;
const MINUTE_MS = 60_000;
// The longest a hidden page waits before it looks at the clock again.
const HIDDEN_WAIT_MS = 30_000;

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

function pageHidden(): boolean {
  return document.visibilityState === "hidden";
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

  const [created] = useState(() =>
    initialRecord(loadSavedCountdown(), secondsOf(interval), now()),
  );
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
        update((x) => hoursBegan(x, seconds, at));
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
    const at = now();
    const tick = ticked(latest.current, at);
    if (tick.kind === "paused") return false;
    if (tick.kind === "counting") {
      latest.current = tick.record;
      if (tick.rebased) persist(tick.record);
      // A hidden page shows nothing: keep the record and show it when the page shows again.
      if (!pageHidden()) notify();
      return true;
    }
    // Expiry: stop at once so a page catching up on missed ticks cannot expire twice.
    stopTick();
    const { days, start, end } = scheduleRef.current;
    const next = expired(tick.record, at, {
      inside: isWithinSchedule(days, start, end),
      intervalSeconds: secondsOf(intervalRef.current),
    });
    if (!next.promptDue) {
      update(() => next.record);
      awaitHours(() => startTickRef.current());
      return false;
    }
    console.log("[Timer] ⏰ Timer expiré - ouverture fenêtre prompt");
    showPromptWindow().catch((error: unknown) =>
      console.error("[Timer] Erreur déclenchement:", error),
    );
    update(() => next.record);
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
      const due = untilDue(latest.current, now());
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
    update((x) => intervalChanged(x, duration, at));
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
      update((x) => (paused ? pausedAt(x, at) : resumed(x, at)));
    },
    [update],
  );

  const restart = useCallback(
    (seconds: number, isSnoozed: boolean) => {
      const at = now();
      update((x) => restarted(x, seconds, isSnoozed, at));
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

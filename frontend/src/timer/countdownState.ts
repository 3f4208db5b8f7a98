import type { SavedCountdown } from "./savedCountdown";

/**
 * The break countdown as plain state: each change is a function of the state before it and the
 * wall-clock time `at` (epoch milliseconds). The hook (`useBreakTimer`) runs the timers and
 * stores; nothing here reads the clock or the storage.
 */
export interface TimerRecord {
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

/** Whole seconds of a countdown of this many minutes. */
export function secondsOf(minutes: number): number {
  return Math.round(minutes * 60);
}

/** The seconds left at `at`: the full length at most, none at least. */
export function remainder(record: TimerRecord, at: number): number {
  if (record.isPaused) return record.timeLeft;
  const elapsed = Math.floor((at - record.startTime) / 1000);
  return Math.min(
    record.totalDuration,
    Math.max(0, record.totalDuration - elapsed),
  );
}

export function progressOf(record: TimerRecord, left: number): number {
  return ((record.totalDuration - left) / record.totalDuration) * 100;
}

/** Milliseconds from `at` to the running countdown's end; negative once it is past. */
export function untilDue(record: TimerRecord, at: number): number {
  return record.startTime + record.totalDuration * 1000 - at;
}

/** The record with its start moved so that `left` seconds remain at `at`. */
export function rebased(
  record: TimerRecord,
  left: number,
  at: number,
): TimerRecord {
  return { ...record, startTime: at - (record.totalDuration - left) * 1000 };
}

/** A new countdown of `seconds` from `at`, running. */
export function restarted(
  record: TimerRecord,
  seconds: number,
  isSnoozed: boolean,
  at: number,
): TimerRecord {
  return {
    ...record,
    timeLeft: seconds,
    totalDuration: seconds,
    progress: 0,
    isPaused: false,
    isSnoozed,
    startTime: at,
    pausedTime: undefined,
  };
}

/**
 * The countdown a reload of the page left behind, when it is one of the current interval (or a
 * snooze), else a fresh one. `restored` tells the interval watcher to keep it.
 */
export function initialRecord(
  saved: SavedCountdown | null,
  intervalSeconds: number,
  at: number,
): { record: TimerRecord; restored: boolean } {
  const fresh: TimerRecord = {
    timeLeft: intervalSeconds,
    totalDuration: intervalSeconds,
    progress: 0,
    isPaused: false,
    isOutOfSchedule: false,
    isSnoozed: false,
    exerciseInProgress: false,
    startTime: at,
    pausedTime: undefined,
  };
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

/** What one tick of the countdown finds. */
export type Tick =
  | { kind: "paused" }
  /** Still counting; `rebased` when the clock was set back and the start moved with it. */
  | { kind: "counting"; record: TimerRecord; rebased: boolean }
  /** Run out (see `expired` for what follows). */
  | { kind: "expired"; record: TimerRecord };

export function ticked(record: TimerRecord, at: number): Tick {
  if (record.isPaused) return { kind: "paused" };
  let r = record;
  let left = remainder(r, at);
  const setBack = at < r.startTime || left > r.timeLeft;
  if (setBack) {
    // The clock was set back: go on from the remainder shown, neither frozen at the full
    // length until the clock is back at the start nor counting the jump again.
    r = rebased(r, r.timeLeft, at);
    left = r.timeLeft;
  }
  if (left > 0) {
    return {
      kind: "counting",
      record: { ...r, timeLeft: left, progress: progressOf(r, left) },
      rebased: setBack,
    };
  }
  return { kind: "expired", record: r };
}

/**
 * A countdown that ran out: within the working hours the prompt is due and it stands paused at
 * zero; outside them nobody is to be asked, and a fresh interval waits for them, as a countdown
 * stopped there does.
 */
export function expired(
  record: TimerRecord,
  at: number,
  schedule: { inside: boolean; intervalSeconds: number },
): { promptDue: boolean; record: TimerRecord } {
  if (!schedule.inside) {
    return {
      promptDue: false,
      record: {
        ...restarted(record, schedule.intervalSeconds, false, at),
        isOutOfSchedule: true,
      },
    };
  }
  return {
    promptDue: true,
    record: { ...record, timeLeft: 0, progress: 100, isPaused: true },
  };
}

/** The working hours began: a full interval from `at`. */
export function hoursBegan(
  record: TimerRecord,
  intervalSeconds: number,
  at: number,
): TimerRecord {
  return {
    ...restarted(record, intervalSeconds, false, at),
    isOutOfSchedule: false,
  };
}

/** Paused at `at`; a second pause keeps the first instant, or the paused span would be lost. */
export function paused(record: TimerRecord, at: number): TimerRecord {
  return {
    ...record,
    isPaused: true,
    pausedTime:
      record.isPaused && record.pausedTime !== undefined
        ? record.pausedTime
        : at,
  };
}

/** Running again from `at`: the start moves on by the paused span. */
export function resumed(record: TimerRecord, at: number): TimerRecord {
  return {
    ...record,
    isPaused: false,
    startTime:
      record.startTime +
      (record.pausedTime === undefined ? 0 : at - record.pausedTime),
    pausedTime: undefined,
  };
}

/** A new interval from `at`, keeping the flags. */
export function intervalChanged(
  record: TimerRecord,
  seconds: number,
  at: number,
): TimerRecord {
  return {
    ...record,
    timeLeft: seconds,
    totalDuration: seconds,
    progress: 0,
    startTime: at,
    // A paused countdown resumes from the new interval, not from the span before the change.
    pausedTime:
      record.isPaused && record.pausedTime !== undefined
        ? at
        : record.pausedTime,
  };
}

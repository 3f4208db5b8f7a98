import { describe, expect, it } from "vitest";
import {
  expired,
  hoursBegan,
  initialRecord,
  intervalChanged,
  paused,
  restarted,
  resumed,
  ticked,
  untilDue,
  type TimerRecord,
} from "./countdownState";
import type { SavedCountdown } from "./savedCountdown";

// Times in seconds from an arbitrary origin, turned into epoch milliseconds.
const T0 = 1_741_168_800_000;
const at = (seconds: number) => T0 + seconds * 1000;

/** A running 30-minute countdown started at 0, with the given changes. */
const record = (changes: Partial<TimerRecord> = {}): TimerRecord => ({
  timeLeft: 1800,
  totalDuration: 1800,
  progress: 0,
  isPaused: false,
  isOutOfSchedule: false,
  isSnoozed: false,
  exerciseInProgress: false,
  startTime: at(0),
  pausedTime: undefined,
  ...changes,
});

describe("a tick", () => {
  it.each([
    ["one second in", record(), 1, 1799, false],
    ["a throttled page, 10 min in", record(), 600, 1200, false],
    ["a fraction of a second short of 1 s", record(), 0.999, 1800, false],
    // The clock set back: the remainder shown stays, and the start moves with the clock.
    ["before its start", record({ timeLeft: 1500 }), -3600, 1500, true],
    [
      "the clock set back after 5 min",
      record({ timeLeft: 1500 }),
      60,
      1500,
      true,
    ],
  ])("%s counts on", (_case, r, seconds, left, setBack) => {
    const tick = ticked(r, at(seconds));
    expect(tick).toEqual({
      kind: "counting",
      record: expect.objectContaining({
        timeLeft: left,
        progress: ((1800 - left) / 1800) * 100,
      }),
      rebased: setBack,
    });
    if (tick.kind !== "counting") return;
    // From where the clock now stands, the end is the remainder shown away (less its fraction).
    const due = untilDue(tick.record, at(seconds));
    expect(due).toBeGreaterThan((left - 1) * 1000);
    expect(due).toBeLessThanOrEqual(left * 1000);
  });

  it("finds a paused countdown paused, whatever the clock says", () => {
    expect(ticked(record({ isPaused: true }), at(5000))).toEqual({
      kind: "paused",
    });
  });

  it.each([
    ["at its end", 1800],
    ["long after it (the machine slept)", 90_000],
  ])("runs out %s", (_case, seconds) => {
    expect(ticked(record(), at(seconds)).kind).toBe("expired");
  });

  it("a countdown set back to before its start never runs out at once", () => {
    const tick = ticked(record({ timeLeft: 3 }), at(-10));
    expect(tick).toMatchObject({ kind: "counting", rebased: true });
  });
});

describe("a countdown that ran out", () => {
  it("within the hours stands paused at zero with the prompt due", () => {
    const r = record({ isSnoozed: true, timeLeft: 1 });
    expect(
      expired(r, at(1800), { inside: true, intervalSeconds: 1800 }),
    ).toEqual({
      promptDue: true,
      record: { ...r, timeLeft: 0, progress: 100, isPaused: true },
    });
  });

  it("outside them waits with a full interval and asks nobody", () => {
    const r = record({ isSnoozed: true, totalDuration: 300, timeLeft: 1 });
    const next = expired(r, at(300), { inside: false, intervalSeconds: 2700 });
    expect(next.promptDue).toBe(false);
    expect(next.record).toEqual({
      ...r,
      timeLeft: 2700,
      totalDuration: 2700,
      progress: 0,
      isPaused: false,
      isSnoozed: false,
      isOutOfSchedule: true,
      startTime: at(300),
    });
  });

  it("begins a full interval when the hours begin", () => {
    const waiting = record({ isOutOfSchedule: true, startTime: at(-50_000) });
    expect(hoursBegan(waiting, 1800, at(0))).toEqual(record());
  });
});

describe("pause and resume", () => {
  it("a resume moves the start on by the paused span", () => {
    const p = paused(record(), at(600));
    expect(p).toMatchObject({ isPaused: true, pausedTime: at(600) });
    const r = resumed({ ...p, timeLeft: 1200 }, at(4200));
    expect(r).toMatchObject({
      isPaused: false,
      pausedTime: undefined,
      startTime: at(3600),
    });
    expect(ticked(r, at(4201))).toMatchObject({
      record: { timeLeft: 1199 },
    });
  });

  it("a second pause keeps the first instant", () => {
    const twice = paused(paused(record(), at(600)), at(900));
    expect(twice.pausedTime).toBe(at(600));
  });

  it("resuming what was never paused changes no start", () => {
    expect(resumed(record({ isPaused: true }), at(600)).startTime).toBe(at(0));
  });
});

describe("a new length", () => {
  it("a restart runs from now, snoozed or not, keeping the other flags", () => {
    const r = record({
      isPaused: true,
      pausedTime: at(10),
      exerciseInProgress: true,
      isOutOfSchedule: true,
    });
    expect(restarted(r, 300, true, at(900))).toEqual({
      ...r,
      timeLeft: 300,
      totalDuration: 300,
      isPaused: false,
      pausedTime: undefined,
      isSnoozed: true,
      startTime: at(900),
    });
  });

  it.each([
    ["running", record(), undefined],
    ["paused", record({ isPaused: true, pausedTime: at(60) }), at(900)],
  ])(
    "an interval change on a %s countdown begins the new one from now",
    (_case, r, pausedTime) => {
      const next = intervalChanged({ ...r, timeLeft: 1000 }, 2700, at(900));
      expect(next).toMatchObject({
        timeLeft: 2700,
        totalDuration: 2700,
        progress: 0,
        startTime: at(900),
        isPaused: r.isPaused,
        pausedTime,
      });
      // Resumed later, the paused one has its whole new interval ahead.
      if (r.isPaused)
        expect(ticked(resumed(next, at(2000)), at(2000))).toMatchObject({
          record: { timeLeft: 2700 },
        });
    },
  );
});

describe("the first countdown of a page", () => {
  const saved = (changes: Partial<SavedCountdown> = {}): SavedCountdown => ({
    startTime: at(0),
    totalDuration: 1800,
    timeLeft: 1800,
    isPaused: false,
    pausedTime: undefined,
    isSnoozed: false,
    ...changes,
  });

  it.each([
    ["nothing saved", null, 1800, false],
    [
      "a countdown of another interval",
      saved({ totalDuration: 600 }),
      1800,
      false,
    ],
    ["the same interval, 5 min in", saved(), 1500, true],
    [
      "a snooze of another length",
      saved({ isSnoozed: true, totalDuration: 600, timeLeft: 600 }),
      300,
      true,
    ],
    [
      "a paused one",
      saved({ isPaused: true, timeLeft: 1000, pausedTime: at(100) }),
      1000,
      true,
    ],
    // Saved with a start later than the clock now: the remainder saved stays.
    [
      "one from a clock set back",
      saved({ startTime: at(900), timeLeft: 1700 }),
      1700,
      true,
    ],
    ["one that ran out meanwhile", saved({ startTime: at(-7200) }), 0, true],
  ])("from %s", (_case, stored, left, restored) => {
    const first = initialRecord(stored, 1800, at(300));
    expect(first.restored).toBe(restored);
    expect(first.record.timeLeft).toBe(left);
    expect(first.record.progress).toBe(
      ((first.record.totalDuration - left) / first.record.totalDuration) * 100,
    );
    if (!restored) expect(first.record.startTime).toBe(at(300));
  });
});

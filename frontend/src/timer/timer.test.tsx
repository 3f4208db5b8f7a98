import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SettingsProvider, useSettings, type Settings } from "../settings";
import { formatCountdown, isWithinSchedule } from "./schedule";
import { useBreakTimer } from "./useBreakTimer";

const invoke = vi.fn<(name: string, args?: unknown) => Promise<unknown>>();
vi.mock("../shell-api/core", async (original) => ({
  ...(await original<typeof import("../shell-api/core")>()),
  invoke: (name: string, args?: unknown) => invoke(name, args),
}));

// 2025-03-05 is a Wednesday; local times throughout.
const WEDNESDAY = (time: string) => new Date(`2025-03-05T${time}:00`);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => {});
  invoke.mockReset().mockResolvedValue(null);
});

afterEach(() => {
  vi.useRealTimers();
});

describe("isWithinSchedule", () => {
  const weekdays = [1, 2, 3, 4, 5];
  it.each([
    ["Saturday", "2025-03-08T10:00:00", weekdays, "09:00", "18:00", false],
    [
      "Sunday is day 7, not 0",
      "2025-03-09T10:00:00",
      weekdays,
      "09:00",
      "18:00",
      false,
    ],
    [
      "Sunday when 7 is chosen",
      "2025-03-09T10:00:00",
      [7],
      "09:00",
      "18:00",
      true,
    ],
    [
      "start minute is inside",
      "2025-03-05T09:00:00",
      weekdays,
      "09:00",
      "18:00",
      true,
    ],
    [
      "last minute before the end",
      "2025-03-05T17:59:59",
      weekdays,
      "09:00",
      "18:00",
      true,
    ],
    [
      "end minute is outside",
      "2025-03-05T18:00:00",
      weekdays,
      "09:00",
      "18:00",
      false,
    ],
    [
      "before the start",
      "2025-03-05T08:59:00",
      weekdays,
      "09:00",
      "18:00",
      false,
    ],
    [
      "end before start never wraps",
      "2025-03-05T23:00:00",
      weekdays,
      "22:00",
      "06:00",
      false,
    ],
    [
      "end equal to start",
      "2025-03-05T09:00:00",
      weekdays,
      "09:00",
      "09:00",
      false,
    ],
    ["empty start", "2025-03-05T10:00:00", weekdays, "", "18:00", false],
    ["empty end", "2025-03-05T10:00:00", weekdays, "09:00", "", false],
    ["no colon", "2025-03-05T10:00:00", weekdays, "0900", "1800", false],
    ["no working day", "2025-03-05T10:00:00", [], "09:00", "18:00", false],
  ])("%s", (_name, at, days, start, end, expected) => {
    vi.setSystemTime(new Date(at));
    expect(isWithinSchedule(days, start, end)).toBe(expected);
  });
});

it.each([
  [0, "00:00"],
  [59, "00:59"],
  [3599, "59:59"],
  [1800, "30:00"],
  [7200, "120:00"],
])("formatCountdown(%i) is %s", (seconds, text) => {
  expect(formatCountdown(seconds)).toBe(text);
});

function storeSettings(changes: Partial<Settings> = {}) {
  localStorage.setItem(
    "brelmora-settings",
    JSON.stringify({
      days: [1, 2, 3, 4, 5],
      start: "09:00",
      end: "18:00",
      interval: 30,
      variabilitePct: 10,
      ...changes,
    }),
  );
}

function renderTimer() {
  return renderHook(() => ({ timer: useBreakTimer(), ...useSettings() }), {
    wrapper: SettingsProvider,
  });
}

const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const promptCalls = () =>
  invoke.mock.calls.filter(([name]) => name === "show_prompt_window");

describe("useBreakTimer", () => {
  it("counts down from the full interval by the wall clock", () => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings();
    const { result } = renderTimer();
    expect(result.current.timer.timeLeft).toBe(1800);
    expect(result.current.timer.isOutOfSchedule).toBe(false);
    advance(1000);
    expect(result.current.timer.timeLeft).toBe(1799);
    expect(result.current.timer.progress).toBeCloseTo((1 / 1800) * 100, 10);
  });

  it("shows the true remainder at the first tick of a throttled page", () => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings();
    const { result } = renderTimer();
    // Twenty minutes pass without a single tick running.
    vi.setSystemTime(WEDNESDAY("10:20"));
    advance(1000);
    expect(result.current.timer.timeLeft).toBe(1800 - 1201);
  });

  it("resumes from the remainder shown when it was paused", () => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings();
    const { result } = renderTimer();
    advance((30 * 60 - (12 * 60 + 34)) * 1000);
    expect(formatCountdown(result.current.timer.timeLeft)).toBe("12:34");
    act(() => result.current.timer.setPaused(true));
    vi.setSystemTime(Date.now() + 10 * 60 * 1000);
    advance(5000);
    expect(formatCountdown(result.current.timer.timeLeft)).toBe("12:34");
    act(() => result.current.timer.setPaused(false));
    advance(1000);
    expect(["12:33", "12:32"]).toContain(
      formatCountdown(result.current.timer.timeLeft),
    );
  });

  it("expires once: prompt invoked, paused at 00:00 with a full bar", async () => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings({ interval: 1 });
    const { result } = renderTimer();
    advance(60_000);
    expect(promptCalls()).toHaveLength(1);
    expect(result.current.timer).toMatchObject({
      timeLeft: 0,
      progress: 100,
      paused: true,
    });
    advance(10_000);
    expect(promptCalls()).toHaveLength(1);
    expect(invoke).not.toHaveBeenCalledWith(
      "send_test_notification",
      undefined,
    );
  });

  it("logs a rejected prompt command and stays paused at zero", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    invoke.mockRejectedValue("no window");
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings({ interval: 1 });
    const { result } = renderTimer();
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(error).toHaveBeenCalledWith(
      "[Timer] Erreur déclenchement:",
      "no window",
    );
    expect(result.current.timer).toMatchObject({ timeLeft: 0, paused: true });
  });

  it("resumed at zero away from the dashboard expires again after one second", () => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings({ interval: 1 });
    const { result } = renderTimer();
    advance(60_000);
    act(() => result.current.timer.setPaused(false));
    expect(result.current.timer.timeLeft).toBe(0);
    advance(1000);
    expect(promptCalls()).toHaveLength(2);
    expect(result.current.timer.paused).toBe(true);
  });

  it("an expiry after the hours opens nothing and waits for the next morning's hours", () => {
    vi.setSystemTime(WEDNESDAY("17:50"));
    storeSettings();
    const { result } = renderTimer();
    advance(30 * 60 * 1000); // runs on past 18:00 and ends at 18:20
    expect(promptCalls()).toHaveLength(0);
    expect(console.log).not.toHaveBeenCalledWith(
      "[Timer] ⏰ Timer expiré - ouverture fenêtre prompt",
    );
    expect(result.current.timer).toMatchObject({
      isOutOfSchedule: true,
      paused: false,
      timeLeft: 1800,
    });
    // Nothing counts overnight; the hours begin a fresh interval.
    advance(Date.parse("2025-03-06T08:59:59") - Date.now());
    expect(result.current.timer).toMatchObject({
      isOutOfSchedule: true,
      timeLeft: 1800,
    });
    advance(1000);
    expect(result.current.timer.isOutOfSchedule).toBe(false);
    advance(1000);
    expect(result.current.timer.timeLeft).toBe(1799);
    advance(30 * 60 * 1000);
    expect(promptCalls()).toHaveLength(1);
  });

  it("a snooze that ends after the hours opens nothing either", () => {
    vi.setSystemTime(WEDNESDAY("17:58"));
    storeSettings();
    const { result } = renderTimer();
    act(() => result.current.timer.snoozeTimer(5));
    advance(5 * 60 * 1000);
    expect(promptCalls()).toHaveLength(0);
    expect(result.current.timer).toMatchObject({
      isOutOfSchedule: true,
      isSnoozed: false,
      timeLeft: 1800,
    });
  });

  it("waits for the hours a minute at a time and begins a full interval with them", () => {
    vi.setSystemTime(new Date("2025-03-05T08:50:20"));
    storeSettings();
    const { result } = renderTimer();
    expect(result.current.timer.isOutOfSchedule).toBe(true);
    // Nothing runs each second: the next check is at the next minute.
    const started = Date.now();
    for (let i = 0; i < 5 && Date.now() === started; i++)
      act(() => vi.advanceTimersToNextTimer());
    expect(new Date(Date.now()).toTimeString().slice(0, 8)).toBe("08:51:00");
    advance(Date.parse("2025-03-05T08:59:59") - Date.now());
    expect(result.current.timer.isOutOfSchedule).toBe(true);
    advance(1000);
    expect(result.current.timer).toMatchObject({
      isOutOfSchedule: false,
      paused: false,
      timeLeft: 1800,
    });
    advance(1000);
    expect(result.current.timer.timeLeft).toBe(1799);
    advance(30 * 60 * 1000);
    expect(promptCalls()).toHaveLength(1);
  });

  // An answer after the hours (the prompt's check-in: unpause, then reset).
  it.each([
    ["the next working morning", "2025-03-12T18:21:00", "2025-03-13T09:00:00"],
    ["a weekend skipped", "2025-03-14T18:21:00", "2025-03-17T09:00:00"],
  ])(
    "an evening answer waits for %s and starts at its start time",
    (_, answered, begins) => {
      vi.setSystemTime(new Date(answered));
      storeSettings();
      const { result } = renderTimer();
      act(() => {
        result.current.timer.setPaused(false);
        result.current.timer.resetTimer();
      });
      advance(Date.parse(begins) - 1000 - Date.now());
      expect(result.current.timer.isOutOfSchedule).toBe(true);
      expect(result.current.timer.timeLeft).toBe(1800);
      advance(Date.parse(begins) - Date.now());
      expect(result.current.timer.isOutOfSchedule).toBe(false);
      advance(1000);
      expect(result.current.timer.timeLeft).toBe(1799);
      expect(promptCalls()).toHaveLength(0);
    },
  );

  it("a countdown paused outside the hours stays paused when they begin", () => {
    vi.setSystemTime(WEDNESDAY("17:50"));
    storeSettings();
    const { result } = renderTimer();
    advance(20 * 60 * 1000);
    act(() => result.current.timer.setPaused(true));
    advance(15 * 60 * 60 * 1000); // Thursday 09:10
    expect(result.current.timer).toMatchObject({
      paused: true,
      timeLeft: 600,
    });
    expect(promptCalls()).toHaveLength(0);
  });

  it("restarts from a new interval while running, keeping the flags", () => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings();
    const { result } = renderTimer();
    advance(5000);
    act(() =>
      result.current.setSettings({ ...result.current.settings, interval: 10 }),
    );
    expect(result.current.timer).toMatchObject({
      timeLeft: 600,
      progress: 0,
      paused: false,
    });
    advance(1000);
    expect(result.current.timer.timeLeft).toBe(599);
  });

  it("a paused countdown shows the new interval and resumes from it", () => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings();
    const { result } = renderTimer();
    act(() => result.current.timer.setPaused(true));
    vi.setSystemTime(WEDNESDAY("10:05"));
    act(() =>
      result.current.setSettings({ ...result.current.settings, interval: 10 }),
    );
    expect(result.current.timer).toMatchObject({ timeLeft: 600, paused: true });
    vi.setSystemTime(WEDNESDAY("10:07"));
    act(() => result.current.timer.setPaused(false));
    advance(1000);
    expect(result.current.timer.timeLeft).toBe(599);
  });

  it("keeps a snooze running through an interval change and logs why", () => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings();
    const { result } = renderTimer();
    act(() => result.current.timer.snoozeTimer(5));
    expect(result.current.timer).toMatchObject({
      timeLeft: 300,
      isSnoozed: true,
    });
    advance(2000);
    act(() =>
      result.current.setSettings({ ...result.current.settings, interval: 10 }),
    );
    expect(console.log).toHaveBeenCalledWith(
      "[Timer] ⏸️ Changement settings ignoré car en snooze (interval=10min, isSnoozed=true)",
    );
    expect(result.current.timer.timeLeft).toBe(298);
    // The snooze markers stay after its own expiry, until the next reset.
    advance(300_000);
    expect(result.current.timer).toMatchObject({
      timeLeft: 0,
      isSnoozed: true,
    });
    act(() => result.current.timer.resetTimer());
    expect(result.current.timer).toMatchObject({
      timeLeft: 600,
      isSnoozed: false,
      paused: false,
    });
  });

  it("freezes during an exercise; closing it restarts the full interval unpaused", () => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings();
    const { result } = renderTimer();
    act(() => {
      result.current.timer.snoozeTimer(5);
      result.current.timer.setPaused(true);
      result.current.timer.startExercise();
    });
    advance(10_000);
    expect(result.current.timer.timeLeft).toBe(300);
    act(() => result.current.timer.stopExercise());
    expect(result.current.timer).toMatchObject({
      timeLeft: 1800,
      paused: false,
      isSnoozed: false,
    });
    advance(1000);
    expect(result.current.timer.timeLeft).toBe(1799);
  });

  it("an unpause then reset in one turn ends with the full interval running", () => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings({ interval: 1 });
    const { result } = renderTimer();
    advance(60_000);
    act(() => {
      result.current.timer.setPaused(false);
      result.current.timer.resetTimer();
    });
    expect(result.current.timer).toMatchObject({ timeLeft: 60, paused: false });
    advance(1000);
    expect(result.current.timer.timeLeft).toBe(59);
  });
});

describe("the countdown across a reload of the page", () => {
  const KEY = "brelmora-countdown";
  beforeEach(() => sessionStorage.clear());

  /** The page goes away without running its clean-up, as a reload does, and comes back. */
  function reload(view: ReturnType<typeof renderTimer>, gapMs = 0) {
    const kept = sessionStorage.getItem(KEY);
    view.unmount();
    if (kept !== null) sessionStorage.setItem(KEY, kept);
    vi.setSystemTime(Date.now() + gapMs);
    return renderTimer();
  }

  it("goes on with the same deadline, not a full interval", () => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings();
    const first = renderTimer();
    advance(10 * 60 * 1000);
    const { result } = reload(first, 2 * 60 * 1000);
    expect(result.current.timer.timeLeft).toBe(1800 - 12 * 60);
    advance(1000);
    expect(result.current.timer.timeLeft).toBe(1800 - 12 * 60 - 1);
    advance(18 * 60 * 1000);
    expect(promptCalls()).toHaveLength(1);
  });

  it.each([
    [
      "paused",
      (t: ReturnType<typeof useBreakTimer>) => t.setPaused(true),
      { paused: true, timeLeft: 1500, isSnoozed: false },
    ],
    [
      "snoozed",
      (t: ReturnType<typeof useBreakTimer>) => t.snoozeTimer(10),
      { paused: false, timeLeft: 540, isSnoozed: true },
    ],
  ])("keeps a %s countdown as it was", (_, act1, expected) => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings();
    const first = renderTimer();
    advance(5 * 60 * 1000);
    act(() => act1(first.result.current.timer));
    const { result } = reload(first, 60 * 1000);
    expect(result.current.timer).toMatchObject(expected);
  });

  it("keeps an expired countdown paused at 00:00 and opens no second prompt", () => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings({ interval: 1 });
    const first = renderTimer();
    advance(60_000);
    const { result } = reload(first, 5000);
    advance(5000);
    expect(result.current.timer).toMatchObject({ paused: true, timeLeft: 0 });
    expect(promptCalls()).toHaveLength(1);
  });

  it.each([
    ["a sign-out", () => {}],
    ["an exercise open at the reload", "exercise"],
    ["another interval in the settings", "interval"],
  ] as const)("begins a full interval after %s", (_, what) => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings();
    const first = renderTimer();
    advance(5 * 60 * 1000);
    let view;
    if (what === "exercise") {
      act(() => first.result.current.timer.startExercise());
      view = reload(first);
    } else if (what === "interval") {
      storeSettings({ interval: 20 });
      view = reload(first);
    } else {
      first.unmount(); // the shell goes with the session
      view = renderTimer();
    }
    const seconds = what === "interval" ? 1200 : 1800;
    expect(view.result.current.timer.timeLeft).toBe(seconds);
    advance(1000);
    expect(view.result.current.timer.timeLeft).toBe(seconds - 1);
  });

  const valid = {
    startTime: Date.parse("2025-03-05T09:55:00"),
    totalDuration: 1800,
    timeLeft: 1800,
    isPaused: false,
    pausedTime: null,
    isSnoozed: false,
  };
  it.each([
    ["not JSON", "{"],
    ["a list", "[]"],
    ["null", "null"],
    ["no start", JSON.stringify({ ...valid, startTime: undefined })],
    ["a text start", JSON.stringify({ ...valid, startTime: "09:55" })],
    ["a zero length", JSON.stringify({ ...valid, totalDuration: 0 })],
    [
      "a length past 120 min",
      JSON.stringify({ ...valid, totalDuration: 7201 }),
    ],
    ["a fraction", JSON.stringify({ ...valid, timeLeft: 12.5 })],
    ["more left than its length", JSON.stringify({ ...valid, timeLeft: 1801 })],
    ["a text flag", JSON.stringify({ ...valid, isPaused: "false" })],
    ["a text pause instant", JSON.stringify({ ...valid, pausedTime: "x" })],
  ])("a stored countdown with %s is replaced by a full interval", (_, text) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings();
    sessionStorage.setItem(KEY, text);
    const { result } = renderTimer();
    expect(result.current.timer.timeLeft).toBe(1800);
    expect(warn).toHaveBeenCalledWith(
      "[Timer] Compte à rebours enregistré illisible, nouvel intervalle",
    );
    expect(JSON.parse(sessionStorage.getItem(KEY)!)).toMatchObject({
      startTime: Date.now(),
      timeLeft: 1800,
    });
  });

  it("the well-formed record of these cases is taken", () => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings();
    sessionStorage.setItem(KEY, JSON.stringify(valid));
    const { result } = renderTimer();
    expect(result.current.timer.timeLeft).toBe(1500);
  });

  it("a clock set back during a pause resumes from the remainder shown", () => {
    vi.setSystemTime(WEDNESDAY("10:00"));
    storeSettings();
    const { result } = renderTimer();
    advance(10 * 60 * 1000);
    act(() => result.current.timer.setPaused(true));
    vi.setSystemTime(WEDNESDAY("09:00"));
    act(() => result.current.timer.setPaused(false));
    advance(1000);
    expect([1200, 1199]).toContain(result.current.timer.timeLeft);
    advance(60_000);
    expect([1140, 1139]).toContain(result.current.timer.timeLeft);
  });
});

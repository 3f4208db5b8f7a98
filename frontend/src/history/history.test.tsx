import { act, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  ActivityList,
  HistoryStore,
  calculateDayStats,
  describeEntry,
  entryColor,
  entryIcon,
  formatTime,
  useHistoryLog,
  type StoredEntry,
} from ".";

const KEY = "ambra-warden-history";
const AT = Date.UTC(2025, 2, 5, 9, 5, 7, 123);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(AT);
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

describe("HistoryStore", () => {
  const stamp = `"id":"${AT}","timestamp":"2025-03-05T09:05:07.123Z"`;
  it.each<[string, (s: HistoryStore) => string, string]>([
    [
      "check-in",
      (s) => s.addCheckIn("bien"),
      `{${stamp},"type":"check-in","mood":"bien"}`,
    ],
    [
      "completed",
      (s) => s.addCompletedExercise("eyes", "prompt"),
      `{${stamp},"type":"exercise-completed","exerciseKind":"eyes","source":"prompt"}`,
    ],
    [
      "cancelled",
      (s) => s.addCancelledExercise("mobility", "manual"),
      `{${stamp},"type":"exercise-cancelled","exerciseKind":"mobility","source":"manual"}`,
    ],
    [
      "exercise snoozed",
      (s) => s.addSnoozedExercise("breathing", 10, "manual"),
      `{${stamp},"type":"exercise-snoozed","exerciseKind":"breathing","source":"manual","snoozeMinutes":10}`,
    ],
    [
      "wellbeing snoozed",
      (s) => s.addSnoozedWellbeing(5),
      `{${stamp},"type":"wellbeing-snoozed","snoozeMinutes":5}`,
    ],
  ])("writes a %s entry byte for byte", (_name, add, text) => {
    const id = add(new HistoryStore());
    expect(id).toBe(String(AT));
    expect(localStorage.getItem(KEY)).toBe(`[${text}]`);
  });

  it("puts new entries first, keeping what another window wrote meanwhile", () => {
    const here = new HistoryStore();
    const there = new HistoryStore();
    here.addCheckIn("bien");
    vi.setSystemTime(AT + 1);
    there.addSnoozedWellbeing(10);
    vi.setSystemTime(AT + 2);
    here.addCheckIn("ignore");
    expect(here.loadHistory().map((e) => [e.type, e.id])).toEqual([
      ["check-in", String(AT + 2)],
      ["wellbeing-snoozed", String(AT + 1)],
      ["check-in", String(AT)],
    ]);
  });

  const backups = () =>
    Object.keys(localStorage).filter((k) => k !== KEY && k.startsWith(KEY));

  it.each([
    ["cut short", '[{"id":"1","type":"check-in"},{"id":"2"', true],
    ["not an array", '{"type":"check-in"}', true],
    ["empty", "", false],
  ])(
    "reads a %s item as empty, and keeps it aside before the next add replaces it",
    (_name, text, kept) => {
      const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
      localStorage.setItem(KEY, text);
      const store = new HistoryStore();
      expect(store.loadHistory()).toEqual([]);
      expect(localStorage.getItem(KEY)).toBe(text);
      store.addCheckIn("bien");
      expect(store.loadHistory()).toHaveLength(1);
      const key = `${KEY}-unreadable-${AT}`;
      expect(backups()).toEqual(kept ? [key] : []);
      if (kept) {
        expect(localStorage.getItem(key)).toBe(text);
        expect(warn).toHaveBeenCalledWith(
          `[History] Historique illisible conservé sous la clé ${key} (${text.length} caractères)`,
        );
      }
    },
  );

  it("writes nothing when the unreadable text cannot be kept aside", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    localStorage.setItem(KEY, "[{oops");
    const store = new HistoryStore();
    // Room for the short list, not for a second copy of the old text.
    const real = Storage.prototype.setItem;
    const setItem = vi
      .spyOn(Storage.prototype, "setItem")
      .mockImplementation(function (this: Storage, key, value) {
        if (key !== KEY) throw new DOMException("full", "QuotaExceededError");
        real.call(this, key, value);
      });
    expect(() => store.addCheckIn("bien")).toThrow("full");
    setItem.mockRestore();
    expect(localStorage.getItem(KEY)).toBe("[{oops");
    expect(backups()).toEqual([]);
  });

  it.each([
    ["a list it wrote", null],
    ["a list of entries only", '[{"id":"1","type":"check-in","mood":"bien"}]'],
    ["a list with a skipped element", '[7,{"id":"1","type":"check-in"}]'],
  ])("an add after %s stores the whole list's own text", (_name, seed) => {
    if (seed !== null) localStorage.setItem(KEY, seed);
    const store = new HistoryStore();
    store.addCheckIn("bien");
    vi.setSystemTime(AT + 1);
    const before = store.loadHistory();
    store.addSnoozedWellbeing(5);
    const after = store.loadHistory();
    expect(localStorage.getItem(KEY)).toBe(JSON.stringify(after));
    expect(after.slice(1)).toEqual(before);
  });

  it("skips elements that are not entries", () => {
    localStorage.setItem(
      KEY,
      '[1,null,"x",[],{"type":"check-in","mood":"bien"}]',
    );
    expect(new HistoryStore().loadHistory()).toEqual([
      { type: "check-in", mood: "bien" },
    ]);
  });

  it("leaves the stored list as it was when the storage refuses the write", () => {
    const store = new HistoryStore();
    store.addCheckIn("bien");
    const before = localStorage.getItem(KEY);
    const updated = vi.fn();
    window.addEventListener("history-updated", updated);
    const setItem = vi
      .spyOn(Storage.prototype, "setItem")
      .mockImplementation(() => {
        throw new DOMException("full", "QuotaExceededError");
      });
    expect(() => store.addCheckIn("ignore")).toThrow("full");
    setItem.mockRestore();
    window.removeEventListener("history-updated", updated);
    expect(localStorage.getItem(KEY)).toBe(before);
    expect(updated).not.toHaveBeenCalled();
  });

  it("reset removes the item and tells the page", () => {
    const store = new HistoryStore();
    store.addCheckIn("bien");
    const updated = vi.fn();
    window.addEventListener("history-updated", updated);
    store.clearHistory();
    window.removeEventListener("history-updated", updated);
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(updated).toHaveBeenCalledTimes(1);
  });
});

describe("useHistoryLog", () => {
  it("follows writes of its page and logs each add", () => {
    const first = renderHook(() => useHistoryLog());
    const second = renderHook(() => useHistoryLog());
    act(() => void first.result.current.addSnoozedWellbeing(5));
    expect(console.log).toHaveBeenCalledWith("[History] Wellbeing snoozed:", 5);
    expect(second.result.current.history).toHaveLength(1);
    act(() => second.result.current.clearHistory());
    expect(first.result.current.history).toEqual([]);
  });
});

const entry = (fields: Record<string, unknown>): StoredEntry => ({
  id: "1",
  timestamp: "2025-03-05T09:05:07.123Z",
  ...fields,
});

describe("entry texts", () => {
  it.each([
    [
      { type: "check-in", mood: "bien" },
      "✅",
      "Instant bien-être : Je me sens bien !",
      "emerald",
    ],
    [
      { type: "check-in", mood: "yeux" },
      "⚠️",
      "Instant bien-être : Yeux fatigués signalés",
      "amber",
    ],
    [
      { type: "check-in", mood: "stress" },
      "⚠️",
      "Instant bien-être : Stressé·e signalé",
      "amber",
    ],
    [
      { type: "check-in", mood: "tete" },
      "⚠️",
      "Instant bien-être : Tensions corporelles signalées",
      "amber",
    ],
    [
      { type: "check-in", mood: "ignore" },
      "❌",
      "Instant bien-être : Instant bien-être ignoré",
      "red",
    ],
    [
      { type: "check-in", mood: "<b>x</b>" },
      "⚠️",
      "Instant bien-être : <b>x</b>",
      "amber",
    ],
    [
      { type: "check-in", mood: "toString" },
      "⚠️",
      "Instant bien-être : toString",
      "amber",
    ],
    [
      { type: "exercise-completed", exerciseKind: "eyes", source: "manual" },
      "👀",
      "exercice des yeux terminé (spontané)",
      "emerald",
    ],
    [
      {
        type: "exercise-completed",
        exerciseKind: "breathing",
        source: "prompt",
      },
      "🫁",
      "exercice de respiration terminé (recommandé)",
      "emerald",
    ],
    [
      {
        type: "exercise-completed",
        exerciseKind: "mobility",
        source: "prompt",
      },
      "🤸",
      "exercice de mobilité terminé (recommandé)",
      "emerald",
    ],
    [
      { type: "exercise-completed" },
      "✅",
      "exercice terminé (spontané)",
      "emerald",
    ],
    [
      { type: "exercise-cancelled", exerciseKind: "eyes" },
      "❌",
      "exercice des yeux annulé",
      "red",
    ],
    [
      { type: "exercise-snoozed", exerciseKind: "mobility" },
      "⏰",
      "exercice de mobilité reporté",
      "amber",
    ],
    [
      { type: "wellbeing-snoozed", snoozeMinutes: 10 },
      "⏱️",
      "Instant bien-être reporté de 10 min",
      "orange",
    ],
    [{ type: "note" }, "📝", "Événement : note", "zinc"],
  ])("%o", (fields, icon, sentence, color) => {
    const e = entry(fields);
    expect([entryIcon(e), describeEntry(e), entryColor(e)]).toEqual([
      icon,
      sentence,
      color,
    ]);
  });

  it("formats the local time of day, and an unreadable one plainly", () => {
    const local = new Date(2025, 2, 5, 9, 5).toISOString();
    expect(formatTime(local)).toBe("09:05");
    expect(formatTime("soon")).toBe("--:--");
  });
});

it("day statistics count answered prompts, completions and cancels", () => {
  const entries = [
    { type: "check-in", mood: "bien" },
    { type: "check-in", mood: "ignore" },
    { type: "check-in", mood: "yeux" },
    { type: "exercise-completed", exerciseKind: "eyes", source: "prompt" },
    { type: "exercise-completed", exerciseKind: "eyes", source: "manual" },
    { type: "exercise-cancelled", exerciseKind: "eyes", source: "prompt" },
    {
      type: "exercise-snoozed",
      exerciseKind: "eyes",
      source: "manual",
      snoozeMinutes: 10,
    },
    { type: "wellbeing-snoozed", snoozeMinutes: 5 },
  ].map(entry);
  expect(calculateDayStats(entries)).toEqual({
    totalCheckIns: 4,
    exercisesCompleted: 2,
    exercicesCancelledOrSnoozed: 2,
  });
});

describe("ActivityList", () => {
  it("renders stored text as text and hides the time on request", () => {
    const hostile = entry({
      type: "check-in",
      mood: '<img src=x onerror="alert(1)">',
    });
    const { container } = render(
      <ActivityList entries={[hostile]} showDate={false} />,
    );
    expect(container.querySelector("img")).toBeNull();
    expect(screen.getByText(/onerror/)).toBeInTheDocument();
    expect(screen.queryByText(/\d\d:\d\d/)).toBeNull();
  });

  it("shows stored values that are objects without calling their methods, and keeps them", () => {
    const text = JSON.stringify([
      {
        id: "1",
        timestamp: { toString: 1 },
        type: "check-in",
        mood: { toString: 1 },
      },
      {
        timestamp: "2025-03-05T09:00:00.000Z",
        type: "wellbeing-snoozed",
        snoozeMinutes: { valueOf: 1, toString: 1 },
      },
      { timestamp: "2025-03-05T09:00:00.000Z", type: { toString: 1 } },
      {
        timestamp: "2025-03-05T09:00:00.000Z",
        type: "exercise-completed",
        exerciseKind: { toString: 1 },
        source: { toString: 1 },
      },
    ]);
    localStorage.setItem(KEY, text);
    const entries = new HistoryStore().loadHistory();
    render(<ActivityList entries={entries} />);
    expect(
      screen.getByText('Instant bien-être : {"toString":1}'),
    ).toBeInTheDocument();
    expect(screen.getByText("--:--")).toBeInTheDocument();
    expect(
      screen.getByText(
        'Instant bien-être reporté de {"valueOf":1,"toString":1} min',
      ),
    ).toBeInTheDocument();
    expect(screen.getByText('Événement : {"toString":1}')).toBeInTheDocument();
    expect(screen.getByText("exercice terminé (spontané)")).toBeInTheDocument();
    expect(localStorage.getItem(KEY)).toBe(text);
  });

  it("shows the empty state for no entries", () => {
    render(<ActivityList entries={[]} />);
    expect(screen.getByText("Aucune activité aujourd'hui")).toBeInTheDocument();
    expect(
      screen.getByText("Partagez un instant bien-être pour commencer !"),
    ).toBeInTheDocument();
  });
});

import { describe, expect, it, vi } from "vitest";
import type { StoredEntry } from "..";
import {
  entryTime,
  HISTORY_PERIODS,
  analyzeResponses,
  computeHistoryView,
  filterEntries,
  formatDayHeading,
  formatDecimal,
  groupByDay,
  nextHistoryView,
  parsePickedDate,
  type HistoryPeriod,
} from "./compute";

// Local days matter here; a zone with daylight-saving changes makes the calendar steps visible.
vi.stubEnv("TZ", "Europe/Paris");

const [TODAY, WEEK, MONTH, ALL] = HISTORY_PERIODS;

/** Local time, month counted from 1. */
const at = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0, ms = 0) =>
  new Date(y, mo - 1, d, h, mi, s, ms).getTime();

let nextId = 0;
function make(
  time: number | string,
  fields: Record<string, unknown>,
): StoredEntry {
  nextId += 1;
  const timestamp =
    typeof time === "string" ? time : new Date(time).toISOString();
  return { id: String(nextId), timestamp, ...fields };
}
const bien = (t: number | string) =>
  make(t, { type: "check-in", mood: "bien" });
const exercise = (
  t: number,
  type: string,
  source = "prompt",
  exerciseKind = "eyes",
) => make(t, { type, exerciseKind, source });

const NOW = at(2025, 3, 12, 15, 0);
const HOUR = 3_600_000;

describe("page statistics", () => {
  it.each([
    {
      name: "oldest entry 36 h old under Tout",
      history: [bien(NOW - HOUR), bien(NOW - 36 * HOUR)],
      period: ALL,
      expected: { totalDays: 2, avg: "1.0", rate: "0" },
    },
    {
      name: "oldest entry 10 min old under Tout",
      history: [bien(NOW - 600_000)],
      period: ALL,
      expected: { totalDays: 1, avg: "1.0", rate: "0" },
    },
    {
      name: "one check-in over 4 days: 0.25 shows as 0.3",
      history: [bien(NOW - 3.5 * 24 * HOUR)],
      period: ALL,
      expected: { totalDays: 4, avg: "0.3", rate: "0" },
    },
    {
      name: "one finished of eight: 12.5 shows as 13",
      history: [
        exercise(NOW - HOUR, "exercise-completed"),
        ...Array.from({ length: 4 }, () =>
          exercise(NOW - HOUR, "exercise-cancelled"),
        ),
        ...Array.from({ length: 3 }, () =>
          exercise(NOW - HOUR, "exercise-snoozed", "manual"),
        ),
      ],
      period: TODAY,
      expected: { totalDays: 1, avg: "5.0", rate: "13" },
    },
    {
      name: "7 days divide by 7 even for a younger history",
      history: [bien(NOW - HOUR), bien(NOW - 2 * HOUR)],
      period: WEEK,
      expected: { totalDays: 7, avg: "0.3", rate: "0" },
    },
    {
      name: "30 days divide by 30",
      history: [bien(NOW - HOUR), bien(NOW - 2 * HOUR)],
      period: MONTH,
      expected: { totalDays: 30, avg: "0.1", rate: "0" },
    },
    {
      name: "manual exercises alone count no check-in, so no rate",
      history: [exercise(NOW - HOUR, "exercise-completed", "manual")],
      period: TODAY,
      expected: { totalDays: 1, avg: "0.0", rate: "0" },
    },
    {
      name: "an empty list under Tout",
      history: [],
      period: ALL,
      expected: { totalDays: 1, avg: "0.0", rate: "0" },
    },
  ])("$name", ({ history, period, expected }) => {
    const view = computeHistoryView(history, period, null, NOW);
    expect({
      totalDays: view.totalDays,
      avg: formatDecimal(view.avgCheckinsPerDay, 1),
      rate: formatDecimal(view.successRate, 0),
    }).toEqual(expected);
  });

  it("counts moods and kinds from check-ins and prompt-opened exercises only", () => {
    const history = [
      make(NOW - 1, { type: "check-in", mood: "ignore" }),
      make(NOW - 2, { type: "check-in" }),
      make(NOW - 3, { type: "check-in", mood: "autre" }),
      exercise(NOW - 4, "exercise-completed", "prompt", "breathing"),
      exercise(NOW - 5, "exercise-cancelled", "prompt", "mobility"),
      exercise(NOW - 6, "exercise-completed", "manual", "eyes"),
      exercise(NOW - 7, "exercise-completed", "prompt", "dance"),
      make(NOW - 8, { type: "wellbeing-snoozed", snoozeMinutes: 5 }),
    ];
    expect(analyzeResponses(history).map((r) => r.mood)).toEqual([
      "ignore",
      "bien",
      "autre",
      "stress",
      "tete",
      "bien",
    ]);
    const view = computeHistoryView(history, TODAY, null, NOW);
    // The check-in entries themselves, in the list's order (the page logs them).
    expect(view.checkInEntries).toEqual(history.slice(0, 3));
    expect(view.moodCounts).toEqual({
      yeux: 0,
      stress: 1,
      tete: 1,
      bien: 2,
      ignore: 1,
    });
    expect(view.exerciseTypes).toEqual({ eyes: 1, breathing: 1, mobility: 0 });
  });
});

describe("filtering", () => {
  const midnight = bien(at(2025, 3, 10));
  const future = bien(NOW + 2 * HOUR);
  const weekStart = bien(at(2025, 3, 5));
  const beforeWeek = bien(at(2025, 3, 4, 23, 59, 59, 999));
  const broken = bien("pas une date");
  const history = [future, midnight, weekStart, beforeWeek, broken];

  it.each([
    ["Aujourd'hui", TODAY, null, []],
    ["7 derniers jours", WEEK, null, [midnight, weekStart]],
    ["30 derniers jours", MONTH, null, [midnight, weekStart, beforeWeek]],
    ["Tout", ALL, null, history],
    ["the day a midnight entry ends", TODAY, "2025-03-09", [midnight]],
    ["the day a midnight entry starts", TODAY, "2025-03-10", [midnight]],
    ["the day after it", TODAY, "2025-03-11", []],
    ["the day of an entry after now", TODAY, "2025-03-12", [future]],
  ])("%s", (_name, period, picked, expected) => {
    const day = picked === null ? null : parsePickedDate(picked);
    expect(filterEntries(history, period, day, NOW)).toEqual(expected);
  });

  it("steps back by calendar days across a daylight-saving change", () => {
    // 00:30 on 2 April, summer time since 30 March: the week starts at 00:00 on 26 March.
    const now = at(2025, 4, 2, 0, 30);
    const inside = bien(at(2025, 3, 26, 0, 0));
    const outside = bien(at(2025, 3, 25, 23, 30));
    expect(filterEntries([inside, outside], WEEK, null, now)).toEqual([inside]);
  });

  it.each(["", "2025-02-30", "12/03/2025", "2025-3-1"])(
    "ignores the field value %j",
    (value) => {
      expect(parsePickedDate(value)).toBeNull();
    },
  );
});

describe("day groups and headings", () => {
  it("starts a new group whenever the local day changes, also when the clock went back", () => {
    const a = bien(at(2025, 3, 12, 9));
    const b = bien(at(2025, 3, 12, 0, 0));
    const c = bien(at(2025, 3, 11, 23, 59));
    const d = bien(at(2025, 3, 12, 8));
    const e = bien("n'importe quoi");
    const groups = groupByDay([a, b, c, d, e]);
    expect(groups.map((g) => g.entries)).toEqual([[a, b], [c], [d], [e]]);
    expect(groups.map((g) => formatDayHeading(g.entries[0].timestamp))).toEqual(
      ["12 mars 2025", "11 mars 2025", "12 mars 2025", "Date inconnue"],
    );
  });

  it.each([
    [at(2025, 3, 5, 12), "05 mars 2025"],
    [at(2025, 8, 1, 0, 0), "01 août 2025"],
    [at(2024, 12, 31, 23, 59), "31 décembre 2024"],
    [at(2025, 2, 14, 8), "14 février 2025"],
  ])("formats %s as %s", (time, heading) => {
    expect(formatDayHeading(new Date(time).toISOString())).toBe(heading);
  });
});

describe("a view that starts from the last one", () => {
  // A day of every kind of entry, oldest last, with a gap of a day in the middle.
  const older = [
    bien(NOW - 2 * HOUR),
    exercise(NOW - 3 * HOUR, "exercise-completed", "prompt", "breathing"),
    make(NOW - 4 * HOUR, { type: "check-in", mood: "stress" }),
    exercise(NOW - 5 * HOUR, "exercise-cancelled", "manual", "mobility"),
    exercise(NOW - 30 * HOUR, "exercise-snoozed", "prompt", "eyes"),
    make(NOW - 31 * HOUR, { type: "wellbeing-snoozed", snoozeMinutes: 5 }),
    bien(NOW - 60 * HOUR),
  ];
  const broken = bien("pas une date");
  const today = NOW - HOUR;
  const nextDay = NOW + 22 * HOUR;

  it.each<{
    name: string;
    before: StoredEntry[];
    after: StoredEntry[];
    period?: HistoryPeriod;
    periodAfter?: HistoryPeriod;
    picked?: string;
    reused: boolean;
  }>([
    {
      name: "a check-in on the day of the newest group",
      before: older,
      after: [bien(today), ...older],
      reused: true,
    },
    {
      name: "a prompt-opened exercise, whose response row goes after the check-ins",
      before: older,
      after: [
        exercise(today, "exercise-completed", "prompt", "mobility"),
        ...older,
      ],
      reused: true,
    },
    {
      name: "an entry of a new day",
      before: older,
      after: [make(nextDay, { type: "check-in", mood: "yeux" }), ...older],
      reused: true,
    },
    {
      name: "several entries over two days",
      before: older,
      after: [
        bien(nextDay),
        exercise(nextDay - HOUR, "exercise-snoozed", "manual"),
        make(today, { type: "check-in" }),
        ...older,
      ],
      reused: true,
    },
    {
      name: "an entry dated before the newest group (the clock went back)",
      before: older,
      after: [bien(NOW - 30 * HOUR), ...older],
      reused: true,
    },
    {
      name: "entries without a time in front of one without a time",
      before: [broken, ...older],
      after: [bien("nulle part"), broken, ...older],
      reused: true,
    },
    {
      name: "a time in front of entries without one",
      before: [broken],
      after: [bien(today), broken],
      reused: true,
    },
    {
      name: "a first entry",
      before: [],
      after: [bien(today)],
      reused: false,
    },
    {
      name: "the same list, later",
      before: older,
      after: older,
      reused: true,
    },
    {
      name: "another window dropped an entry",
      before: older,
      after: [bien(today), ...older.slice(1)],
      reused: false,
    },
    {
      name: "the list was emptied",
      before: older,
      after: [],
      reused: false,
    },
    {
      name: "a period other than Tout",
      before: older,
      after: [bien(today), ...older],
      period: WEEK,
      periodAfter: WEEK,
      reused: false,
    },
    {
      name: "Tout chosen after another period",
      before: older,
      after: [bien(today), ...older],
      period: TODAY,
      reused: false,
    },
    {
      name: "a picked day",
      before: older,
      after: [bien(today), ...older],
      period: TODAY,
      periodAfter: TODAY,
      picked: "2025-03-12",
      reused: false,
    },
  ])(
    "$name",
    ({ before, after, period = ALL, periodAfter = ALL, picked, reused }) => {
      const day = picked === undefined ? null : parsePickedDate(picked);
      const view = computeHistoryView(before, period, day, NOW);
      const later = NOW + 36 * HOUR;
      const next = nextHistoryView(
        { history: before, period, picked: day, view },
        after,
        periodAfter,
        day,
        later,
      );
      expect(next).toEqual(computeHistoryView(after, periodAfter, day, later));
      // The old groups past the first are the same objects only when the last view was used.
      const kept =
        next.groups.length > 1 && next.groups.at(-1) === view.groups.at(-1);
      expect(kept).toBe(reused);
    },
  );

  it("stays equal over a run of writes, each starting from the view before", () => {
    let history = older;
    let view = computeHistoryView(history, ALL, null, NOW);
    const added = [
      bien(today),
      exercise(today, "exercise-completed", "prompt", "eyes"),
      make(nextDay, { type: "check-in", mood: "tete" }),
      exercise(nextDay, "exercise-cancelled", "prompt", "dance"),
      bien("jamais"),
      bien(nextDay + HOUR),
    ];
    for (const entry of added) {
      const next = [entry, ...history];
      view = nextHistoryView(
        { history, period: ALL, picked: null, view },
        next,
        ALL,
        null,
        NOW,
      );
      history = next;
      expect(view).toEqual(computeHistoryView(history, ALL, null, NOW));
    }
  });
});

describe("formatDecimal", () => {
  it.each([
    [0.25, 1, "0.3"],
    [12.5, 0, "13"],
    [2.5, 0, "3"],
    [0.45, 1, "0.5"],
    // These doubles lie just below the decimal tie, so they round down.
    [1.15, 1, "1.1"],
    [1.45, 1, "1.4"],
    [2 / 7, 1, "0.3"],
    [100 / 3, 0, "33"],
    [0, 1, "0.0"],
    [100, 0, "100"],
    [-1e-9, 1, "0.0"],
    [Number.NaN, 1, "0.0"],
  ])("%s with %i decimals is %s", (value, digits, text) => {
    expect(formatDecimal(value, digits)).toBe(text);
  });
});

it.each([
  "2025-03-05T09:05:07.123Z",
  "2024-02-29T23:59:59.999Z",
  "2025-01-31T00:00:00.000Z",
  "0050-03-05T09:05:07.123Z",
  "2025-13-05T09:05:07.123Z",
  "2025-03-05T24:00:00.000Z",
  "2025-03-05T09:05:07.12xZ",
  "2025-03-05T09:05:07+01:00",
  "2025-03-05",
  "",
])("reads the timestamp %j as the engine's own parser does", (timestamp) => {
  expect(entryTime({ timestamp })).toBe(Date.parse(timestamp));
});

import { addDays, format, startOfDay, subDays } from "date-fns";
import { fr } from "date-fns/locale";
import { calculateDayStats, type DayStats, type StoredEntry } from "..";

export const HISTORY_PERIODS = [
  { label: "Aujourd'hui", days: 0 },
  { label: "7 derniers jours", days: 7 },
  { label: "30 derniers jours", days: 30 },
  { label: "Tout", days: -1 },
] as const;

export type HistoryPeriod = (typeof HISTORY_PERIODS)[number];

export const MOODS = ["yeux", "stress", "tete", "bien", "ignore"] as const;
export type CountedMood = (typeof MOODS)[number];

export const EXERCISE_KINDS = ["eyes", "breathing", "mobility"] as const;
type CountedKind = (typeof EXERCISE_KINDS)[number];

const DAY_MS = 24 * 60 * 60 * 1000;

const EXERCISE_TYPES: ReadonlySet<unknown> = new Set([
  "exercise-completed",
  "exercise-cancelled",
  "exercise-snoozed",
]);

const MOOD_OF_KIND: Record<string, CountedMood> = {
  eyes: "yeux",
  breathing: "stress",
  mobility: "tete",
};

// Entries are kept from one version of the list to the next, so each is parsed once.
const times = new WeakMap<StoredEntry, number>();

/** The number of `length` decimal digits at `at`, or -1. */
function digits(text: string, at: number, length: number): number {
  let value = 0;
  for (let i = at; i < at + length; i++) {
    const d = text.charCodeAt(i) - 48;
    if (d < 0 || d > 9) return -1;
    value = value * 10 + d;
  }
  return value;
}

/**
 * The stored form "YYYY-MM-DDTHH:MM:SS.sssZ" read directly (the engine's own date parser is
 * slow enough to dominate a long history's first display); anything else, and the days that
 * not every month has, go through Date.parse.
 */
function parseTimestamp(text: string): number {
  if (
    text.length === 24 &&
    text[4] === "-" &&
    text[7] === "-" &&
    text[10] === "T" &&
    text[13] === ":" &&
    text[16] === ":" &&
    text[19] === "." &&
    text[23] === "Z"
  ) {
    const year = digits(text, 0, 4);
    const month = digits(text, 5, 2);
    const day = digits(text, 8, 2);
    const hour = digits(text, 11, 2);
    const minute = digits(text, 14, 2);
    const second = digits(text, 17, 2);
    const ms = digits(text, 20, 3);
    if (
      year >= 100 &&
      month >= 1 &&
      month <= 12 &&
      day >= 1 &&
      day <= 28 &&
      hour >= 0 &&
      hour <= 23 &&
      minute >= 0 &&
      minute <= 59 &&
      second >= 0 &&
      second <= 59 &&
      ms >= 0
    ) {
      return Date.UTC(year, month - 1, day, hour, minute, second, ms);
    }
  }
  return Date.parse(text);
}

/** Epoch milliseconds of an entry's timestamp; NaN when it is missing or unparsable. */
export function entryTime(entry: StoredEntry): number {
  let t = times.get(entry);
  if (t === undefined) {
    t =
      typeof entry.timestamp === "string"
        ? parseTimestamp(entry.timestamp)
        : NaN;
    times.set(entry, t);
  }
  return t;
}

/** "YYYY-MM-DD" of a date field as local midnight; null for anything else. */
export function parsePickedDate(value: string): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (!match) return null;
  const [year, month, day] = [
    Number(match[1]),
    Number(match[2]),
    Number(match[3]),
  ];
  const date = new Date(year, month - 1, day);
  if (
    date.getFullYear() !== year ||
    date.getMonth() !== month - 1 ||
    date.getDate() !== day
  ) {
    return null;
  }
  return date;
}

/**
 * The entries of a picked day, or else of a period, both ends included; the list order is kept.
 * An entry without a usable time lies in no period and on no day, but "Tout" keeps it.
 */
export function filterEntries(
  entries: readonly StoredEntry[],
  period: HistoryPeriod,
  picked: Date | null,
  nowMs: number,
): StoredEntry[] {
  let start: number;
  let end: number;
  if (picked) {
    const day = startOfDay(picked);
    start = day.getTime();
    end = addDays(day, 1).getTime();
  } else if (period.days < 0) {
    return entries.slice();
  } else {
    start = startOfDay(subDays(nowMs, period.days)).getTime();
    end = nowMs;
  }
  return entries.filter((entry) => {
    const t = entryTime(entry);
    return t >= start && t <= end;
  });
}

export interface DayGroup {
  /** Local midnight of the group's day, or null for entries without a usable time. */
  date: number | null;
  entries: StoredEntry[];
}

/** Consecutive entries of one local day form a group; the list order is kept. */
export function groupByDay(entries: readonly StoredEntry[]): DayGroup[] {
  const groups: DayGroup[] = [];
  let current: DayGroup | null = null;
  // The current group's day as [start, next start): most entries fall in it, which spares a
  // calendar computation per entry.
  let dayEnd = -Infinity;
  for (const entry of entries) {
    const t = entryTime(entry);
    let date: number | null;
    if (Number.isNaN(t)) {
      date = null;
    } else if (
      current !== null &&
      current.date !== null &&
      t >= current.date &&
      t < dayEnd
    ) {
      date = current.date;
    } else {
      const start = startOfDay(t);
      date = start.getTime();
      dayEnd = addDays(start, 1).getTime();
    }
    if (current === null || current.date !== date) {
      current = { date, entries: [] };
      groups.push(current);
    }
    current.entries.push(entry);
  }
  return groups;
}

export interface ResponseRow {
  mood: string;
}

/**
 * The response rows of `entries` in two runs (check-ins, then prompt-opened exercises), and
 * the check-in entries themselves.
 */
function responseRuns(entries: readonly StoredEntry[]): {
  checkIns: ResponseRow[];
  exercises: ResponseRow[];
  checkInEntries: StoredEntry[];
} {
  const checkIns: ResponseRow[] = [];
  const exercises: ResponseRow[] = [];
  const checkInEntries: StoredEntry[] = [];
  for (const entry of entries) {
    if (entry.type === "check-in") {
      checkInEntries.push(entry);
      checkIns.push({
        mood: typeof entry.mood === "string" ? entry.mood : "bien",
      });
    } else if (EXERCISE_TYPES.has(entry.type) && entry.source === "prompt") {
      const kind = entry.exerciseKind;
      const mood =
        typeof kind === "string" && Object.hasOwn(MOOD_OF_KIND, kind);
      exercises.push({ mood: mood ? MOOD_OF_KIND[kind as string] : "bien" });
    }
  }
  return { checkIns, exercises, checkInEntries };
}

/** Check-ins first, then the exercises that a prompt answer opened, each in list order. */
export function analyzeResponses(
  entries: readonly StoredEntry[],
): ResponseRow[] {
  const { checkIns, exercises } = responseRuns(entries);
  return checkIns.concat(exercises);
}

/** "05 mars 2025" for the local day of a timestamp. */
export function formatDayHeading(timestamp: unknown): string {
  const t = typeof timestamp === "string" ? Date.parse(timestamp) : NaN;
  if (Number.isNaN(t)) return "Date inconnue";
  return format(t, "dd MMMM yyyy", { locale: fr });
}

/**
 * A non-negative number with a fixed count of decimals, rounded from the exact value of the
 * double with an exact tie going up (0.25 -> "0.3", 12.5 -> "13", but 1.15 -> "1.1" because
 * that double lies just below 1.15). toFixed works on the exact binary value and picks the
 * larger candidate on a tie, which is this rule.
 */
export function formatDecimal(value: number, digits: number): string {
  if (!Number.isFinite(value)) return (0).toFixed(digits);
  const text = value.toFixed(digits);
  // Never show "-0.0" for a tiny negative.
  return /^-0(\.0*)?$/.test(text) ? text.slice(1) : text;
}

export interface HistoryView {
  filtered: readonly StoredEntry[];
  /** The check-ins among `filtered`, in its order. */
  checkInEntries: StoredEntry[];
  groups: DayGroup[];
  dayStats: DayStats;
  responses: ResponseRow[];
  moodCounts: Record<CountedMood, number>;
  exerciseTypes: Record<CountedKind, number>;
  totalDays: number;
  avgCheckinsPerDay: number;
  successRate: number;
}

function observedDays(
  filtered: readonly StoredEntry[],
  period: HistoryPeriod,
  nowMs: number,
) {
  if (period.days >= 0) return Math.max(1, period.days);
  // The oldest entry is the last one in the stored order; one without a usable time is skipped.
  for (let i = filtered.length - 1; i >= 0; i--) {
    const t = entryTime(filtered[i]);
    if (!Number.isNaN(t)) return Math.max(1, Math.ceil((nowMs - t) / DAY_MS));
  }
  return 1;
}

/** The counts that add up entry by entry, so a longer list can start from a shorter one's. */
interface Tally {
  dayStats: DayStats;
  checkInEntries: StoredEntry[];
  checkIns: ResponseRow[];
  exercises: ResponseRow[];
  moodCounts: Record<CountedMood, number>;
  exerciseTypes: Record<CountedKind, number>;
}

function tally(entries: readonly StoredEntry[]): Tally {
  const { checkIns, exercises, checkInEntries } = responseRuns(entries);
  const moodCounts = { yeux: 0, stress: 0, tete: 0, bien: 0, ignore: 0 };
  for (const rows of [checkIns, exercises]) {
    for (const row of rows) {
      if (Object.hasOwn(moodCounts, row.mood))
        moodCounts[row.mood as CountedMood] += 1;
    }
  }
  const exerciseTypes = { eyes: 0, breathing: 0, mobility: 0 };
  for (const entry of entries) {
    const kind = entry.exerciseKind;
    if (
      entry.type === "exercise-completed" &&
      typeof kind === "string" &&
      Object.hasOwn(exerciseTypes, kind)
    ) {
      exerciseTypes[kind as CountedKind] += 1;
    }
  }
  return {
    dayStats: calculateDayStats(entries),
    checkInEntries,
    checkIns,
    exercises,
    moodCounts,
    exerciseTypes,
  };
}

function sumOf<K extends string>(
  a: Record<K, number>,
  b: Record<K, number>,
): Record<K, number> {
  const sum = { ...a };
  for (const key of Object.keys(b) as K[]) sum[key] += b[key];
  return sum;
}

function viewOf(
  filtered: readonly StoredEntry[],
  groups: DayGroup[],
  t: Tally,
  period: HistoryPeriod,
  picked: Date | null,
  nowMs: number,
): HistoryView {
  const { dayStats } = t;
  const totalDays = picked ? 1 : observedDays(filtered, period, nowMs);
  const attempts =
    dayStats.exercisesCompleted + dayStats.exercicesCancelledOrSnoozed;
  const successRate =
    dayStats.totalCheckIns === 0 || attempts === 0
      ? 0
      : (dayStats.exercisesCompleted / attempts) * 100;
  const view: HistoryView = {
    filtered,
    checkInEntries: t.checkInEntries,
    groups,
    dayStats,
    responses: t.checkIns.concat(t.exercises),
    moodCounts: t.moodCounts,
    exerciseTypes: t.exerciseTypes,
    totalDays,
    avgCheckinsPerDay: dayStats.totalCheckIns / totalDays,
    successRate,
  };
  tallies.set(view, t);
  return view;
}

// What each view was added up from, for `nextHistoryView`.
const tallies = new WeakMap<HistoryView, Tally>();

/** Everything the history page shows, from the stored list, the period and the picked day. */
export function computeHistoryView(
  history: readonly StoredEntry[],
  period: HistoryPeriod,
  picked: Date | null,
  nowMs: number,
): HistoryView {
  const filtered = filterEntries(history, period, picked, nowMs);
  return viewOf(
    filtered,
    groupByDay(filtered),
    tally(filtered),
    period,
    picked,
    nowMs,
  );
}

/**
 * The groups of `front` followed by the list that gave `rest`. Grouping looks only at an entry
 * and the one before it, so of the old groups only the first can change: it takes in the new
 * entries of its day.
 */
function groupsInFront(
  front: readonly StoredEntry[],
  rest: readonly DayGroup[],
): DayGroup[] {
  const groups = groupByDay(front);
  const joined = groups.at(-1);
  if (joined === undefined || rest.length === 0 || joined.date !== rest[0].date)
    return groups.concat(rest);
  groups[groups.length - 1] = {
    date: joined.date,
    entries: joined.entries.concat(rest[0].entries),
  };
  return groups.concat(rest.slice(1));
}

/** How many entries `history` has in front of `before`, when it is them followed by all of it. */
function addedInFront(
  history: readonly StoredEntry[],
  before: readonly StoredEntry[],
): number {
  const added = history.length - before.length;
  if (added < 0) return -1;
  for (let i = 0; i < before.length; i++) {
    if (history[added + i] !== before[i]) return -1;
  }
  return added;
}

export interface LastView {
  history: readonly StoredEntry[];
  period: HistoryPeriod;
  picked: Date | null;
  view: HistoryView;
}

/**
 * The view of `history`, equal to `computeHistoryView`'s. A write puts one entry in front of
 * the list; under "Tout" the last view then only needs that entry added, which spares a pass
 * over a long history on every write.
 */
export function nextHistoryView(
  last: LastView | null,
  history: readonly StoredEntry[],
  period: HistoryPeriod,
  picked: Date | null,
  nowMs: number,
): HistoryView {
  const before = last === null ? undefined : tallies.get(last.view);
  const added =
    last === null ||
    before === undefined ||
    picked !== null ||
    last.picked !== null ||
    period.days >= 0 ||
    last.period !== period
      ? -1
      : addedInFront(history, last.history);
  if (last === null || before === undefined || added < 0)
    return computeHistoryView(history, period, picked, nowMs);

  const front = history.slice(0, added);
  const t = tally(front);
  const stats = before.dayStats;
  const sum: Tally = {
    dayStats: {
      totalCheckIns: t.dayStats.totalCheckIns + stats.totalCheckIns,
      exercisesCompleted:
        t.dayStats.exercisesCompleted + stats.exercisesCompleted,
      exercicesCancelledOrSnoozed:
        t.dayStats.exercicesCancelledOrSnoozed +
        stats.exercicesCancelledOrSnoozed,
    },
    checkInEntries: t.checkInEntries.concat(before.checkInEntries),
    checkIns: t.checkIns.concat(before.checkIns),
    exercises: t.exercises.concat(before.exercises),
    moodCounts: sumOf(t.moodCounts, before.moodCounts),
    exerciseTypes: sumOf(t.exerciseTypes, before.exerciseTypes),
  };
  const groups = groupsInFront(front, last.view.groups);
  // Under "Tout" the filtered list is the history itself: a copy would cost a pass per write.
  return viewOf(history, groups, sum, period, picked, nowMs);
}

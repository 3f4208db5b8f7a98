import { describe, expect, it } from "vitest";
import { entryKey, type StoredEntry } from "..";
import type { DayGroup } from "./compute";
import {
  ESTIMATED_DAY as DAY,
  ESTIMATED_ENTRY as ENTRY,
  ListLayout,
  countsOf,
  rowsInView,
  startsOf,
} from "./DayGroups";

let next = 0;
const entries = (n: number): StoredEntry[] =>
  Array.from({ length: n }, () => ({ id: String(++next), type: "check-in" }));
const group = (date: number | null, n: number): DayGroup => ({
  date,
  entries: entries(n),
});

/** Rows as "g:r" (group, row: 0 the heading), with the first one in view marked "*". */
function drawn(
  layout: ListLayout,
  groups: DayGroup[],
  from: number,
  height: number,
) {
  const counts = countsOf(groups);
  const starts = startsOf(layout, groups, counts);
  const { places, first } = rowsInView(
    layout,
    groups,
    counts,
    starts,
    from,
    from + height,
  );
  return {
    rows: places.map((p, i) => `${i === first ? "*" : ""}${p.group}:${p.row}`),
    starts: places.map((p) => p.start),
    height: starts[groups.length],
  };
}

const span = (group: number, from: number, to: number) =>
  Array.from({ length: to - from + 1 }, (_, i) => `${group}:${from + i}`);

describe("the day list's layout", () => {
  // Three days of 30 entries: each group is 28 + 30 x 50 = 1528 px high.
  const days = () => [group(3, 30), group(2, 30), group(1, 30)];
  const GROUP = DAY + 30 * ENTRY;

  it.each([
    {
      name: "at the top: the rows in view and ten more below",
      from: 0,
      height: 200,
      // 0 to 200 holds the heading and four entries.
      expected: ["*0:0", ...span(0, 1, 4), ...span(0, 5, 14)],
    },
    {
      name: "inside a day: ten rows above as well",
      from: DAY + 20 * ENTRY + 10,
      height: 100,
      expected: [
        ...span(0, 11, 20),
        "*0:21",
        ...span(0, 22, 23),
        ...span(0, 24, 30),
        ...span(1, 0, 2),
      ],
    },
    {
      name: "across the end of a day, into the next",
      from: GROUP - 60,
      height: 120,
      expected: [
        ...span(0, 19, 28),
        "*0:29",
        "0:30",
        "1:0",
        "1:1",
        ...span(1, 2, 11),
      ],
    },
    {
      name: "a row that ends where the window starts counts as in view",
      from: GROUP,
      height: 50,
      expected: [...span(0, 20, 29), "*0:30", "1:0", "1:1", ...span(1, 2, 11)],
    },
    {
      name: "past the end: the last rows",
      from: 10 * GROUP,
      height: 300,
      expected: [...span(2, 20, 29), "*2:30"],
    },
  ])("$name", ({ from, height, expected }) => {
    expect(drawn(new ListLayout(), days(), from, height).rows).toEqual(
      expected,
    );
  });

  it("draws nothing without groups", () => {
    expect(drawn(new ListLayout(), [], 0, 600)).toEqual({
      rows: [],
      starts: [],
      height: 0,
    });
  });

  it("starts at the first row while nothing is laid out (rows of no height)", () => {
    const layout = new ListLayout();
    const groups = [group(2, 3), group(1, 3)];
    for (const g of groups)
      for (const e of g.entries) layout.measured(g, entryKey(e), 1, 0);
    layout.measured(groups[0], "day-2-0", 0, 0);
    layout.measured(groups[1], "day-1-0", 0, 0);
    const { rows, height } = drawn(layout, groups, 0, 600);
    expect(height).toBe(0);
    expect(rows[0]).toBe("*0:0");
  });

  it("places the rows by their measured heights, the groups after them moved too", () => {
    const layout = new ListLayout();
    const groups = days();
    const before = drawn(layout, groups, 0, 3 * GROUP);
    // The first day's second entry wraps onto two lines: 30 px more.
    const wrapped = groups[0].entries[1];
    expect(layout.measured(groups[0], entryKey(wrapped), 2, ENTRY + 30)).toBe(
      30,
    );
    // The same height again changes nothing.
    expect(layout.measured(groups[0], entryKey(wrapped), 2, ENTRY + 30)).toBe(
      0,
    );
    const after = drawn(layout, groups, 0, 3 * GROUP);
    expect(after.height).toBe(before.height + 30);
    const at = (d: typeof before, row: string) => d.starts[d.rows.indexOf(row)];
    expect(at(after, "0:2")).toBe(at(before, "0:2"));
    expect(at(after, "0:3")).toBe(at(before, "0:3") + 30);
    expect(at(after, "1:0")).toBe(at(before, "1:0") + 30);
  });

  it("keeps a measured height for the entry in the groups of the next list", () => {
    const layout = new ListLayout();
    const groups = days();
    const counts = countsOf(groups);
    startsOf(layout, groups, counts);
    const kept = groups[1].entries[0];
    layout.measured(groups[1], entryKey(kept), 1, 80);
    // A write: a new first group with one entry more, the others kept.
    const written = [
      { date: 3, entries: [...entries(1), ...groups[0].entries] },
      groups[1],
      groups[2],
    ];
    const starts = startsOf(layout, written, countsOf(written));
    expect(Array.from(starts)).toEqual([
      0,
      GROUP + ENTRY,
      2 * GROUP + ENTRY + 30,
      3 * GROUP + ENTRY + 30,
    ]);
  });

  it("numbers the groups of one day apart", () => {
    expect(
      Array.from(
        countsOf([group(2, 1), group(1, 1), group(2, 1), group(null, 1)]),
      ),
    ).toEqual([0, 0, 1, 0]);
  });
});

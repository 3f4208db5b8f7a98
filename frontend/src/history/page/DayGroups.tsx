import {
  defaultRangeExtractor,
  useWindowVirtualizer,
  type Range,
} from "@tanstack/react-virtual";
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { ActivityRow, entryKey, type StoredEntry } from "..";
import { formatDayHeading, type DayGroup } from "./compute";

type Row =
  | { kind: "day"; key: string; heading: string }
  | { kind: "entry"; key: number; entry: StoredEntry; last: boolean };

/** One group's rows: its heading, then its entries; `count` numbers the groups of one day. */
function groupRows(group: DayGroup, count: number): Row[] {
  const rows: Row[] = [
    {
      kind: "day",
      key: `day-${group.date ?? "none"}-${count}`,
      heading: formatDayHeading(group.entries[0].timestamp),
    },
  ];
  group.entries.forEach((entry, i) =>
    rows.push({
      kind: "entry",
      key: entryKey(entry),
      entry,
      last: i === group.entries.length - 1,
    }),
  );
  return rows;
}

// The rows of each group while it lives: a write makes a new first group and keeps the others,
// whose rows are then not made again.
const rowsOfGroup = new WeakMap<DayGroup, { count: number; rows: Row[] }>();

/** The groups as one run of rows, with the indexes of the headings among them. */
function rowsOf(groups: readonly DayGroup[]): {
  rows: Row[];
  headings: number[];
} {
  const rows: Row[] = [];
  const headings: number[] = [];
  const seen = new Map<number | null, number>();
  for (const group of groups) {
    // One day can give several groups (the clock was set back): number them apart.
    const count = seen.get(group.date) ?? 0;
    seen.set(group.date, count + 1);
    let made = rowsOfGroup.get(group);
    if (made === undefined || made.count !== count) {
      made = { count, rows: groupRows(group, count) };
      rowsOfGroup.set(group, made);
    }
    headings.push(rows.length);
    for (const row of made.rows) rows.push(row);
  }
  return { rows, headings };
}

const ESTIMATED_DAY = 28;
const ESTIMATED_ENTRY = 50;

/**
 * The day groups of the history page. Only the rows in view (and a few either side) are in
 * the document, so a history of any length draws in the same time; the heading of the day
 * passing the top of the window stays there.
 */
export function DayGroups({ groups }: { groups: readonly DayGroup[] }) {
  const { rows, headings } = useMemo(() => rowsOf(groups), [groups]);
  const list = useRef<HTMLDivElement>(null);
  const [top, setTop] = useState(0);
  // Where the list begins in the document, which the cards above it decide: measured after every
  // render, set only when it moved.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    const node = list.current;
    if (!node) return;
    let at = 0;
    for (let n: HTMLElement | null = node; n;) {
      at += n.offsetTop;
      n = n.offsetParent instanceof HTMLElement ? n.offsetParent : null;
    }
    if (at !== top) setTop(at);
  });

  const sticky = useRef(0);
  const rangeExtractor = useCallback(
    (range: Range) => {
      // The heading of the first row in view is always drawn, to stand at the top.
      let active = 0;
      for (const index of headings) {
        if (index > range.startIndex) break;
        active = index;
      }
      sticky.current = active;
      const indexes = new Set([active, ...defaultRangeExtractor(range)]);
      return [...indexes].sort((a, b) => a - b);
    },
    [headings],
  );

  const virtualizer = useWindowVirtualizer({
    count: rows.length,
    estimateSize: (i) =>
      rows[i].kind === "day" ? ESTIMATED_DAY : ESTIMATED_ENTRY,
    getItemKey: (i) => rows[i].key,
    overscan: 10,
    scrollMargin: top,
    rangeExtractor,
  });

  return (
    <div
      ref={list}
      className="relative w-full"
      style={{ height: virtualizer.getTotalSize() }}
    >
      {virtualizer.getVirtualItems().map((item) => {
        const row = rows[item.index];
        const place =
          row.kind === "day" && item.index === sticky.current
            ? { position: "sticky" as const, top: 0 }
            : {
                position: "absolute" as const,
                top: 0,
                left: 0,
                transform: `translateY(${item.start - virtualizer.options.scrollMargin}px)`,
              };
        return (
          <div
            key={item.key}
            data-index={item.index}
            ref={virtualizer.measureElement}
            className={
              row.kind === "day"
                ? "z-10 w-full bg-white py-1 dark:bg-zinc-950"
                : `w-full ${row.last ? "pb-4" : "pb-2"}`
            }
            style={place}
          >
            {row.kind === "day" ? (
              <h3 className="text-sm text-zinc-500 dark:text-zinc-400">
                {row.heading}
              </h3>
            ) : (
              <ActivityRow entry={row.entry} showDate={false} />
            )}
          </div>
        );
      })}
    </div>
  );
}

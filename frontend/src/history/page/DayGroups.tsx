import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
} from "react";
import { ActivityRow, entryKey, type StoredEntry } from "..";
import { formatDayHeading, type DayGroup } from "./compute";

export const ESTIMATED_DAY = 28;
export const ESTIMATED_ENTRY = 50;
/** Rows drawn beyond each end of the window, so a short scroll shows no gap. */
const OVERSCAN = 10;

type Key = string | number;

/** A row: the heading of group `group` (`row` 0) or its entry `row - 1`. */
interface Place {
  group: number;
  row: number;
  start: number;
}

/**
 * The rows' measured heights (estimates until a row has been drawn), and each group's height
 * from them. A group's height is kept while the group lives: a write makes a new first group
 * and keeps the others, so it costs a pass over the days, not over the entries.
 */
export class ListLayout {
  private readonly sizes = new Map<Key, number>();
  private readonly heights = new WeakMap<DayGroup, number>();

  rowSize(group: DayGroup, headingKey: () => Key, row: number): number {
    if (row === 0) return this.sizes.get(headingKey()) ?? ESTIMATED_DAY;
    return this.sizes.get(entryKey(group.entries[row - 1])) ?? ESTIMATED_ENTRY;
  }

  groupHeight(group: DayGroup, headingKey: () => Key): number {
    let height = this.heights.get(group);
    if (height === undefined) {
      height = this.rowSize(group, headingKey, 0);
      for (const entry of group.entries)
        height += this.sizes.get(entryKey(entry)) ?? ESTIMATED_ENTRY;
      this.heights.set(group, height);
    }
    return height;
  }

  /** Records a drawn row's height; the change, or 0 when it is the one already used. */
  measured(group: DayGroup, key: Key, row: number, size: number): number {
    const before =
      this.sizes.get(key) ?? (row === 0 ? ESTIMATED_DAY : ESTIMATED_ENTRY);
    if (size === before) return 0;
    this.sizes.set(key, size);
    this.heights.delete(group);
    return size - before;
  }
}

function headingKey(
  groups: readonly DayGroup[],
  counts: Int32Array,
  g: number,
) {
  return `day-${groups[g].date ?? "none"}-${counts[g]}`;
}

/** The groups' starts (one more than the groups: the last is the list's height). */
export function startsOf(
  layout: ListLayout,
  groups: readonly DayGroup[],
  counts: Int32Array,
): Float64Array {
  const starts = new Float64Array(groups.length + 1);
  for (let g = 0; g < groups.length; g++) {
    starts[g + 1] =
      starts[g] +
      layout.groupHeight(groups[g], () => headingKey(groups, counts, g));
  }
  return starts;
}

/** Numbers the groups of one day apart (the clock was set back): 0 for the first, and so on. */
export function countsOf(groups: readonly DayGroup[]): Int32Array {
  const counts = new Int32Array(groups.length);
  const seen = new Map<number | null, number>();
  groups.forEach((group, g) => {
    const count = seen.get(group.date) ?? 0;
    seen.set(group.date, count + 1);
    counts[g] = count;
  });
  return counts;
}

/**
 * The rows that meet [from, to) and `OVERSCAN` more either side, in order; `first` is the
 * index among them of the first row in view.
 */
export function rowsInView(
  layout: ListLayout,
  groups: readonly DayGroup[],
  counts: Int32Array,
  starts: Float64Array,
  from: number,
  to: number,
): { places: Place[]; first: number } {
  const places: Place[] = [];
  if (groups.length === 0) return { places, first: 0 };
  const size = (p: { group: number; row: number }) =>
    layout.rowSize(
      groups[p.group],
      () => headingKey(groups, counts, p.group),
      p.row,
    );
  // The first group that does not end before `from` (or the last group). A row that ends at
  // `from` counts as in view, so rows without a height (not laid out) are never skipped.
  let lo = 0;
  let hi = groups.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid + 1] >= from) hi = mid;
    else lo = mid + 1;
  }
  let at: Place = { group: lo, row: 0, start: starts[lo] };
  const rows = (g: number) => groups[g].entries.length + 1;
  const next = (p: Place): Place | null => {
    const end = p.start + size(p);
    if (p.row + 1 < rows(p.group))
      return { group: p.group, row: p.row + 1, start: end };
    return p.group + 1 < groups.length
      ? { group: p.group + 1, row: 0, start: end }
      : null;
  };
  const previous = (p: Place): Place | null => {
    const q =
      p.row > 0
        ? { group: p.group, row: p.row - 1 }
        : p.group > 0
          ? { group: p.group - 1, row: rows(p.group - 1) - 1 }
          : null;
    return q === null ? null : { ...q, start: p.start - size(q) };
  };
  // The first row that does not end before `from` (or the last row).
  for (let n = next(at); n !== null && n.start < from; n = next(at)) at = n;
  const before: Place[] = [];
  for (let p = previous(at); p !== null && before.length < OVERSCAN;) {
    before.push(p);
    p = previous(p);
  }
  places.push(...before.reverse(), at);
  let after = 0;
  for (let p = next(at); p !== null && after < OVERSCAN; p = next(p)) {
    places.push(p);
    if (p.start >= to) after++;
  }
  return { places, first: before.length };
}

const Row = memo(function Row({ entry }: { entry: StoredEntry }) {
  return <ActivityRow entry={entry} showDate={false} />;
});

function useWindowSpan() {
  const read = () => ({ y: window.scrollY, height: window.innerHeight });
  const [span, setSpan] = useState(read);
  useEffect(() => {
    const update = () => setSpan(read);
    window.addEventListener("scroll", update, { passive: true });
    window.addEventListener("resize", update);
    return () => {
      window.removeEventListener("scroll", update);
      window.removeEventListener("resize", update);
    };
  }, []);
  return span;
}

/**
 * The day groups of the history page. Only the rows in view (and a few either side) are in
 * the document, so a history of any length draws in the same time, and a write's new entry
 * costs a pass over the days, not over the entries; the heading of the day passing the top of
 * the window stays there.
 */
export function DayGroups({ groups }: { groups: readonly DayGroup[] }) {
  const [layout] = useState(() => new ListLayout());
  // Bumped when a drawn row's height differs from the one the layout used.
  const [version, remeasured] = useReducer((n: number) => n + 1, 0);
  const counts = useMemo(() => countsOf(groups), [groups]);
  const starts = useMemo(
    () => startsOf(layout, groups, counts),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [layout, groups, counts, version],
  );
  const span = useWindowSpan();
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

  const from = Math.max(0, span.y - top);
  const { places, first } = rowsInView(
    layout,
    groups,
    counts,
    starts,
    from,
    from + span.height,
  );
  const sticky = places.length > 0 ? places[first].group : -1;

  // Each drawn row is measured when it is put in the document and whenever its size changes;
  // what it is comes from this render's rows, by its key.
  const topRef = useRef(top);
  topRef.current = top;
  const targets = useRef(
    new Map<
      string,
      { group: DayGroup; key: Key; row: number; start: number }
    >(),
  );
  const measure = useCallback(
    (node: Element) => {
      const key = node instanceof HTMLElement ? node.dataset.row : undefined;
      const target = key === undefined ? undefined : targets.current.get(key);
      if (!target || !(node instanceof HTMLElement)) return;
      const delta = layout.measured(
        target.group,
        target.key,
        target.row,
        node.offsetHeight,
      );
      if (delta === 0) return;
      // A row above the window changed height: keep what is in view where it was.
      if (target.start < window.scrollY - topRef.current)
        window.scrollBy(0, delta);
      remeasured();
    },
    [layout],
  );
  const [observer] = useState(() =>
    typeof ResizeObserver === "undefined"
      ? null
      : new ResizeObserver((entries) => {
          for (const entry of entries) measure(entry.target);
        }),
  );
  useEffect(() => () => observer?.disconnect(), [observer]);
  const rowRef = useCallback(
    (node: HTMLDivElement) => {
      measure(node);
      observer?.observe(node);
      return () => observer?.unobserve(node);
    },
    [measure, observer],
  );

  // The sticky heading first, in the list's flow; then the other rows, placed where they stand.
  const drawn =
    sticky < 0
      ? places
      : [
          { group: sticky, row: 0, start: starts[sticky] },
          ...places.filter((p) => p.row > 0 || p.group !== sticky),
        ];
  targets.current.clear();
  return (
    <div
      ref={list}
      className="relative w-full"
      style={{ height: starts[groups.length] }}
    >
      {drawn.map((p) => {
        const group = groups[p.group];
        const heading = p.row === 0;
        const entry = heading ? null : group.entries[p.row - 1];
        const key = heading
          ? headingKey(groups, counts, p.group)
          : entryKey(entry!);
        targets.current.set(String(key), {
          group,
          key,
          row: p.row,
          start: p.start,
        });
        const last = p.row === group.entries.length;
        const place =
          heading && p.group === sticky
            ? { position: "sticky" as const, top: 0 }
            : {
                position: "absolute" as const,
                top: 0,
                left: 0,
                transform: `translateY(${p.start}px)`,
              };
        return (
          <div
            key={key}
            data-row={key}
            ref={rowRef}
            className={
              heading
                ? "z-10 w-full bg-white py-1 dark:bg-zinc-950"
                : `w-full ${last ? "pb-4" : "pb-2"}`
            }
            style={place}
          >
            {heading ? (
              <h3 className="text-sm text-zinc-500 dark:text-zinc-400">
                {formatDayHeading(group.entries[0].timestamp)}
              </h3>
            ) : (
              <Row entry={entry!} />
            )}
          </div>
        );
      })}
    </div>
  );
}

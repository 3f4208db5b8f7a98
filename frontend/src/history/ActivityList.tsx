import {
  COLOR_TEXT_CLASS,
  describeEntry,
  entryColor,
  entryIcon,
  formatTime,
} from "./describe";
import type { StoredEntry } from "./types";

interface ActivityListProps {
  entries: readonly StoredEntry[];
  showDate?: boolean;
}

const keys = new WeakMap<StoredEntry, number>();
let lastKey = 0;

/**
 * A key for an entry that stays with it while the list grows: ids may repeat (two entries of
 * one millisecond) and positions move at every write, but the parsed entry itself is kept
 * from one version of the list to the next.
 */
export function entryKey(entry: StoredEntry): number {
  let key = keys.get(entry);
  if (key === undefined) {
    key = ++lastKey;
    keys.set(entry, key);
  }
  return key;
}

export function ActivityEmpty() {
  return (
    <div className="py-8 text-center">
      <div className="text-4xl">📋</div>
      <p className="mt-2">Aucune activité aujourd'hui</p>
      <p className="mt-1 text-sm text-zinc-500 dark:text-zinc-400">
        Partagez un instant bien-être pour commencer !
      </p>
    </div>
  );
}

/** One entry: its icon, its sentence in its colour and, with `showDate`, its time. */
export function ActivityRow({
  entry,
  showDate,
}: {
  entry: StoredEntry;
  showDate: boolean;
}) {
  return (
    <div className="flex items-center gap-3 rounded-lg border border-zinc-200 px-3 py-2 dark:border-zinc-800">
      <span aria-hidden="true">{entryIcon(entry)}</span>
      <span className={`font-medium ${COLOR_TEXT_CLASS[entryColor(entry)]}`}>
        {describeEntry(entry)}
      </span>
      {showDate && (
        <span className="ml-auto text-xs text-zinc-500 tabular-nums dark:text-zinc-400">
          {formatTime(entry.timestamp)}
        </span>
      )}
    </div>
  );
}

export function ActivityList({ entries, showDate = true }: ActivityListProps) {
  if (entries.length === 0) return <ActivityEmpty />;
  return (
    <ul className="space-y-2">
      {entries.map((entry) => (
        <li key={entryKey(entry)}>
          <ActivityRow entry={entry} showDate={showDate} />
        </li>
      ))}
    </ul>
  );
}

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

export function ActivityList({ entries, showDate = true }: ActivityListProps) {
  if (entries.length === 0) {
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
  return (
    <ul className="space-y-2">
      {entries.map((entry, index) => (
        <li
          key={`${String(entry.id)}-${index}`}
          className="flex items-center gap-3 rounded-lg border border-zinc-200 px-3 py-2 dark:border-zinc-800"
        >
          <span aria-hidden="true">{entryIcon(entry)}</span>
          <span
            className={`font-medium ${COLOR_TEXT_CLASS[entryColor(entry)]}`}
          >
            {describeEntry(entry)}
          </span>
          {showDate && (
            <span className="ml-auto text-xs text-zinc-500 tabular-nums dark:text-zinc-400">
              {formatTime(String(entry.timestamp))}
            </span>
          )}
        </li>
      ))}
    </ul>
  );
}

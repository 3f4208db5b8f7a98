import { useMemo } from "react";
import { isSameDay } from "date-fns";
import { now } from "../clock";
import {
  ActivityList,
  calculateDayStats,
  useHistoryLog,
  type StoredEntry,
} from "../history";
import { StatTile } from "./StatTile";

function time(entry: StoredEntry): number {
  // Read only as a text: a stored object's own methods are never called.
  return typeof entry.timestamp === "string"
    ? new Date(entry.timestamp).getTime()
    : NaN;
}

/** Today's entries, newest first; unreadable timestamps are on no day. */
export function todaysEntries(
  history: readonly StoredEntry[],
  at: number,
): StoredEntry[] {
  return history
    .filter((entry) => {
      const t = time(entry);
      return !Number.isNaN(t) && isSameDay(t, at);
    })
    .sort((a, b) => time(b) - time(a));
}

export function TodayActivity() {
  const { history } = useHistoryLog();
  // Recomputed with the history and when the panel is shown, not at midnight.
  const today = useMemo(() => todaysEntries(history, now()), [history]);
  const stats = useMemo(() => calculateDayStats(today), [today]);
  return (
    <div className="space-y-3">
      <h3 className="font-medium">Activités d'aujourd'hui</h3>
      <ActivityList entries={today} />
      {today.length > 0 && (
        <>
          <h3 className="font-medium">Résumé</h3>
          <div className="grid grid-cols-3 gap-2">
            <StatTile label="Instants bien-être" value={stats.totalCheckIns} />
            <StatTile label="Terminés" value={stats.exercisesCompleted} />
            <StatTile
              label="Annulés/Reportés"
              value={stats.exercicesCancelledOrSnoozed}
            />
          </div>
        </>
      )}
    </div>
  );
}

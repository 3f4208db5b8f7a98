import { useEffect, useMemo, useState } from "react";
import { addDays, startOfDay } from "date-fns";
import { now } from "../clock";
import {
  ActivityList,
  calculateDayStats,
  useHistoryLog,
  type StoredEntry,
} from "../history";
import { entryTime } from "../history/page/compute";
import { StatTile } from "./StatTile";

/**
 * Today's entries, newest first; unreadable timestamps are on no day. Each entry's time is read
 * once and kept with it, and the day is two bounds: a write goes over the whole list again, and
 * a Date for every entry cost most of a write's page work on a long history.
 */
export function todaysEntries(
  history: readonly StoredEntry[],
  at: number,
): StoredEntry[] {
  const start = startOfDay(at);
  const from = start.getTime();
  const to = addDays(start, 1).getTime();
  return history
    .filter((entry) => {
      const t = entryTime(entry);
      return t >= from && t < to;
    })
    .sort((a, b) => entryTime(b) - entryTime(a));
}

const MINUTE_MS = 60_000;

/**
 * The local day, as its first instant; it changes at midnight. The wait is cut to a minute
 * because timers stand still while the machine sleeps and the clock may be set: the change is
 * then seen within a minute of the date changing, also on a hidden page when it shows again.
 */
function useToday(): number {
  const [today, setToday] = useState(() => startOfDay(now()).getTime());
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const check = () => {
      clearTimeout(timer);
      const at = now();
      const day = startOfDay(at);
      setToday(day.getTime());
      const wait = addDays(day, 1).getTime() - at;
      timer = setTimeout(check, Math.min(MINUTE_MS, Math.max(0, wait)));
    };
    check();
    document.addEventListener("visibilitychange", check);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("visibilitychange", check);
    };
  }, []);
  return today;
}

export function TodayActivity() {
  const { history } = useHistoryLog();
  const day = useToday();
  // Recomputed with the history (this window's writes and other windows') and with the day.
  const today = useMemo(() => todaysEntries(history, day), [history, day]);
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

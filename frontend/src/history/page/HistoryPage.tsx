import { type ReactNode, useMemo, useRef, useState } from "react";
import { now } from "../../clock";
import { Modal } from "../../components";
import {
  COLOR_TEXT_CLASS,
  HistoryResetQuestion,
  type EntryColor,
  useHistoryLog,
} from "..";
import {
  HISTORY_PERIODS,
  formatDecimal,
  nextHistoryView,
  parsePickedDate,
  type CountedMood,
  type LastView,
} from "./compute";
import { DayGroups } from "./DayGroups";
import { StatCard } from "./StatCard";

const MOOD_LINES: {
  mood: CountedMood;
  emoji: string;
  label: string;
  color: EntryColor;
}[] = [
  { mood: "yeux", emoji: "👁️", label: "Yeux fatigués", color: "orange" },
  { mood: "stress", emoji: "😤", label: "Stressé·e", color: "red" },
  { mood: "tete", emoji: "🤕", label: "Tensions corporelles", color: "purple" },
  { mood: "bien", emoji: "😊", label: "Je me sens bien", color: "green" },
  { mood: "ignore", emoji: "⏭️", label: "Ignoré", color: "gray" },
];

const KIND_LINES = [
  { kind: "eyes", emoji: "👁️", label: "Exercices yeux" },
  { kind: "breathing", emoji: "🫁", label: "Respiration" },
  { kind: "mobility", emoji: "🤸", label: "Mobilité" },
] as const;

function Panel(props: { emoji: string; title: string; children: ReactNode }) {
  return (
    <section className="rounded-xl border border-zinc-200 p-4 dark:border-zinc-800">
      <h3 className="mb-3 font-semibold">
        <span className="mr-2">{props.emoji}</span>
        {props.title}
      </h3>
      {props.children}
    </section>
  );
}

function Line(props: { label: ReactNode; value: ReactNode }) {
  return (
    <div className="flex items-center justify-between py-1 text-sm">
      <span>{props.label}</span>
      <span className="font-semibold tabular-nums">{props.value}</span>
    </div>
  );
}

export function HistoryPage() {
  const { history, clearHistory } = useHistoryLog();
  const [periodIndex, setPeriodIndex] = useState(0);
  const [pickedDate, setPickedDate] = useState<string | null>(null);
  const [resetOpen, setResetOpen] = useState(false);

  // The view last computed, which a write's view starts from.
  const last = useRef<LastView | null>(null);
  // "Now" is read here, so the period moves only when the list, the period or the day changes.
  const view = useMemo(() => {
    const picked = pickedDate === null ? null : parsePickedDate(pickedDate);
    const period = HISTORY_PERIODS[periodIndex];
    const result = nextHistoryView(
      last.current,
      history,
      period,
      picked,
      now(),
    );
    last.current = { history, period, picked, view: result };
    console.log("[DEBUG] Stats de calculateDayStats:", result.dayStats);
    console.log("[DEBUG] Entries brutes:", result.filtered);
    console.log("[DEBUG] Check-ins bruts:", result.checkInEntries);
    console.log("[DEBUG] Responses analysées:", result.responses);
    console.log("[DEBUG] MoodCounts final:", result.moodCounts);
    return result;
  }, [history, periodIndex, pickedDate]);

  const responseTotal = Object.values(view.moodCounts).reduce(
    (a, b) => a + b,
    0,
  );

  return (
    <div className="flex flex-col gap-6">
      <div className="flex items-center justify-between">
        <h2 className="text-2xl font-semibold">Historique</h2>
        <button
          type="button"
          onClick={() => setResetOpen(true)}
          className="rounded-lg bg-red-50 px-3 py-2 text-sm font-medium text-red-600 hover:bg-red-100 dark:bg-red-950 dark:text-red-400"
        >
          Réinitialiser l'historique
        </button>
      </div>

      <div className="flex flex-col gap-2 sm:flex-row sm:items-center">
        {HISTORY_PERIODS.map((period, index) => {
          const active = pickedDate === null && index === periodIndex;
          return (
            <button
              key={period.label}
              type="button"
              aria-pressed={active}
              onClick={() => {
                setPeriodIndex(index);
                setPickedDate(null);
              }}
              className={`rounded-lg px-3 py-2 text-sm ${
                active
                  ? "bg-zinc-900 text-white dark:bg-zinc-100 dark:text-zinc-900"
                  : "bg-zinc-100 hover:bg-zinc-200 dark:bg-zinc-800 dark:hover:bg-zinc-700"
              }`}
            >
              {period.label}
            </button>
          );
        })}
        <input
          type="date"
          aria-label="Date"
          value={pickedDate ?? ""}
          onChange={(event) => {
            const value = event.target.value;
            if (parsePickedDate(value) === null) return;
            setPickedDate(value);
            setPeriodIndex(0);
          }}
          className="rounded-lg border border-zinc-300 px-3 py-2 text-sm dark:border-zinc-700 dark:bg-zinc-900"
        />
        {pickedDate !== null && (
          <button
            type="button"
            onClick={() => setPickedDate(null)}
            className="rounded-lg px-2 py-2 text-sm hover:bg-zinc-100 dark:hover:bg-zinc-800"
          >
            ❌
          </button>
        )}
      </div>

      {view.filtered.length === 0 ? (
        <div className="py-12 text-center">
          <p>Aucun historique pour le moment</p>
          <p className="mt-1 text-sm text-zinc-500 dark:text-zinc-400">
            Les instants bien-être et exercices effectués apparaîtront ici
          </p>
        </div>
      ) : (
        <>
          <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
            <StatCard
              icon="📊"
              title="Total instants bien-être"
              value={String(view.dayStats.totalCheckIns)}
            />
            <StatCard
              icon="✅"
              title="Exercices terminés"
              value={String(view.dayStats.exercisesCompleted)}
            />
            <StatCard
              icon="⏰"
              title="Annulés/Reportés"
              value={String(view.dayStats.exercicesCancelledOrSnoozed)}
            />
          </div>

          <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
            <Panel emoji="🎯" title="Réponses aux instant bien-être">
              {MOOD_LINES.map((line) => (
                <Line
                  key={line.mood}
                  label={
                    <span className={COLOR_TEXT_CLASS[line.color]}>
                      {line.emoji} {line.label}
                    </span>
                  }
                  value={view.moodCounts[line.mood]}
                />
              ))}
              <p className="mt-2 border-t border-zinc-200 pt-2 text-sm dark:border-zinc-800">
                Total des réponses aux instant bien-être : {responseTotal}
              </p>
            </Panel>
            <Panel emoji="🎯" title="Votre parcours bien-être">
              <Line
                label="Moments d'écoute par jour"
                value={formatDecimal(view.avgCheckinsPerDay, 1)}
              />
              <Line
                label="Exercices réalisés"
                value={`${formatDecimal(view.successRate, 0)}%`}
              />
              <Line
                label="Période observée"
                value={`${view.totalDays} jour${view.totalDays > 1 ? "s" : ""}`}
              />
              <p className="mt-2 border-t border-zinc-200 pt-2 text-sm dark:border-zinc-800">
                💡 Chaque moment d'attention à votre bien-être compte
              </p>
            </Panel>
            <Panel emoji="🏃" title="Exercices par type">
              {KIND_LINES.map((line) => (
                <Line
                  key={line.kind}
                  label={`${line.emoji} ${line.label}`}
                  value={view.exerciseTypes[line.kind]}
                />
              ))}
            </Panel>
          </div>

          <DayGroups groups={view.groups} />
        </>
      )}

      <Modal open={resetOpen} onClose={() => setResetOpen(false)}>
        <h2 className="text-lg font-semibold">Réinitialiser l'historique</h2>
        <HistoryResetQuestion
          onCancel={() => setResetOpen(false)}
          onConfirm={() => {
            clearHistory();
            setResetOpen(false);
          }}
        />
      </Modal>
    </div>
  );
}

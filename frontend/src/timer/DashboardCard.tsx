import { useLayoutEffect, useRef, type ReactNode } from "react";
import { Link } from "react-router";
import { Toggle } from "../components";
import { useSettings } from "../settings";
import { sendTestNotification, showPromptWindow } from "../shell-api";
import { CountdownBar } from "./CountdownBar";
import { formatCountdown } from "./schedule";
import { TodayActivity } from "./TodayActivity";
import type { Countdown } from "./useBreakTimer";

interface DashboardCardProps {
  countdown: Countdown;
  paused: boolean;
  setPaused: (paused: boolean) => void;
  resetTimer: () => void;
  isOutOfSchedule: boolean;
  isSnoozed: boolean;
}

export function Card({
  className = "",
  children,
}: {
  className?: string;
  children?: ReactNode;
}) {
  return (
    <section
      className={`rounded-2xl border border-zinc-200 bg-white p-4 dark:border-zinc-800 dark:bg-zinc-950 ${className}`}
    >
      {children}
    </section>
  );
}

/** A countdown resumed at zero: notification, then the prompt; paused again at once. */
function triggerAtZero(setPaused: (paused: boolean) => void) {
  console.log("[AmbraWarden] [TRIGGER] Chrono terminé, ouverture du prompt");
  sendTestNotification()
    .then(() => showPromptWindow())
    .then(() =>
      console.log(
        "[AmbraWarden] Notification et fenêtre prompt déclenchées avec succès",
      ),
    )
    .catch((error: unknown) =>
      console.error("[AmbraWarden] Erreur lors du déclenchement:", error),
    );
  setPaused(true);
}

/**
 * The remaining time, written straight into the element each second rather than rendered
 * (see `CountdownBar`), and always as a new text node: WebKit answers a text node edited in
 * place with half a second of display frames, about 23 wakeups of its processes.
 */
function CountdownText({
  countdown,
  paused,
  setPaused,
}: {
  countdown: Countdown;
  paused: boolean;
  setPaused: (paused: boolean) => void;
}) {
  const text = useRef<HTMLSpanElement>(null);

  useLayoutEffect(() => {
    // The live record decides, not the props: the store and the shell render separately.
    const atZero = () => {
      const now = countdown.get();
      if (!now.isPaused && now.timeLeft === 0) triggerAtZero(setPaused);
    };
    // Tested once the caller's turn is over, as a render would be: a resume followed by a
    // restart in the same turn ("record-checkin") never stands at zero.
    let queued = false;
    let live = true;
    const draw = () => {
      const shown = formatCountdown(countdown.get().timeLeft);
      if (text.current && text.current.textContent !== shown)
        text.current.textContent = shown;
      if (queued) return;
      queued = true;
      queueMicrotask(() => {
        queued = false;
        if (live) atZero();
      });
    };
    const shown = formatCountdown(countdown.get().timeLeft);
    if (text.current) text.current.textContent = shown;
    atZero();
    const unsubscribe = countdown.subscribe(draw);
    return () => {
      unsubscribe();
      live = false; // a check still queued belongs to the dashboard that went
    };
  }, [countdown, paused, setPaused]);

  return (
    <span
      ref={text}
      className="text-2xl font-semibold tabular-nums"
      data-testid="countdown"
    />
  );
}

export function DashboardCard({
  countdown,
  paused,
  setPaused,
  resetTimer,
  isOutOfSchedule,
  isSnoozed,
}: DashboardCardProps) {
  const { settings } = useSettings();

  const status = isOutOfSchedule
    ? "Hors horaires configurés"
    : paused
      ? "En pause"
      : "Actif";

  return (
    <div className="grid grid-cols-1 gap-4 xl:grid-cols-3">
      <Card>
        <div className="flex items-start justify-between">
          <div>
            <h2 className="font-semibold">Statut</h2>
            <p className="text-sm">{status}</p>
            {isSnoozed && (
              <p className="text-sm text-orange-600 dark:text-orange-400">
                🔄 Mode report actif
              </p>
            )}
          </div>
          <div className="flex items-center gap-2">
            <span className="text-sm">Pause</span>
            <Toggle
              checked={paused}
              onChange={setPaused}
              disabled={isOutOfSchedule}
            />
          </div>
        </div>
        <div className="mt-4 flex flex-wrap items-center gap-2">
          <span className="text-sm">Prochain instant bien-être</span>
          {isSnoozed && (
            <span className="text-sm text-orange-600 dark:text-orange-400">
              ⏱️ REPORTÉ
            </span>
          )}
          <CountdownText
            countdown={countdown}
            paused={paused}
            setPaused={setPaused}
          />
          <button
            type="button"
            title="Redémarrer avec la nouvelle durée"
            aria-label="Redémarrer avec la nouvelle durée"
            onClick={resetTimer}
            className="rounded p-1 hover:bg-zinc-100 dark:hover:bg-zinc-800"
          >
            <svg
              width="14"
              height="14"
              viewBox="0 0 24 24"
              fill="none"
              stroke="currentColor"
              strokeWidth="2"
              aria-hidden="true"
            >
              <path d="M21 12a9 9 0 0 1-15.5 6.2M3 12A9 9 0 0 1 18.5 5.8" />
              <path d="M21 3v5h-5M3 21v-5h5" />
            </svg>
          </button>
          <span className="text-sm text-zinc-500 dark:text-zinc-400">
            ({settings.interval} min)
          </span>
        </div>
        <CountdownBar countdown={countdown} />
      </Card>
      <Card className="xl:col-span-3">
        <div className="mb-3 flex items-center justify-between">
          <h2 className="font-semibold">Aujourd'hui</h2>
          <Link to="/history" className="text-sm hover:underline">
            Voir ma progression →
          </Link>
        </div>
        <TodayActivity />
      </Card>
    </div>
  );
}

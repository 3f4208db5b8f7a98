import type { ReactNode } from "react";
import { Button, Modal } from "../components";
import { useStorageFull } from "../history/storageRoom";
import type { ExerciseSource } from "./types";

export type AccentColor = "blue" | "green" | "orange" | "purple";

const PANEL: Record<AccentColor, string> = {
  blue: "bg-blue-50 text-blue-900 dark:bg-blue-950 dark:text-blue-100",
  green: "bg-green-50 text-green-900 dark:bg-green-950 dark:text-green-100",
  orange:
    "bg-orange-50 text-orange-900 dark:bg-orange-950 dark:text-orange-100",
  purple:
    "bg-purple-50 text-purple-900 dark:bg-purple-950 dark:text-purple-100",
};

const TEXT: Record<AccentColor, string> = {
  blue: "text-blue-600 dark:text-blue-400",
  green: "text-green-600 dark:text-green-400",
  orange: "text-orange-600 dark:text-orange-400",
  purple: "text-purple-600 dark:text-purple-400",
};

export function panelClass(color: AccentColor): string {
  return `rounded-xl p-4 ${PANEL[color]}`;
}

export function accentText(color: AccentColor): string {
  return TEXT[color];
}

/** Whole seconds as m:ss (1:00, 0:59 ... 0:01). */
export function formatMinSec(totalSeconds: number): string {
  const s = Math.max(0, Math.floor(totalSeconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

export function ExerciseModal(props: {
  open: boolean;
  /** Each phase starts at its top, not at the scroll position the last one left. */
  phase: string;
  onDismiss: () => void;
  children: ReactNode;
}) {
  return (
    <Modal open={props.open} onClose={props.onDismiss} scrollKey={props.phase}>
      <div className="flex flex-col gap-4">{props.children}</div>
    </Modal>
  );
}

export function IntroScreen(props: {
  emoji: string;
  title: string;
  subtitle: string;
  aboutTitle: string;
  aboutLines: string[];
  prepTitle: string;
  prepLines: string[];
  prepColor: AccentColor;
  startLabel: string;
  onStart: () => void;
  onPostpone: () => void;
  onCancel: () => void;
}) {
  return (
    <>
      <div className="text-center">
        <div className="text-5xl">{props.emoji}</div>
        <h2 className="mt-2 text-xl font-semibold">{props.title}</h2>
        <p className="mt-1 text-sm text-gray-600 dark:text-gray-300">
          {props.subtitle}
        </p>
      </div>
      <div className="rounded-xl bg-gray-100 p-4 text-left text-sm dark:bg-zinc-800">
        <h3 className="mb-1 font-semibold">{props.aboutTitle}</h3>
        {props.aboutLines.map((line) => (
          <p key={line}>{line}</p>
        ))}
      </div>
      <div className={`${panelClass(props.prepColor)} text-left text-sm`}>
        <h3 className="mb-1 font-semibold">{props.prepTitle}</h3>
        {props.prepLines.map((line) => (
          <p key={line}>{line}</p>
        ))}
      </div>
      <div className="flex gap-2">
        <Button className="flex-1" onClick={props.onStart}>
          {props.startLabel}
        </Button>
        <Button variant="ghost" onClick={props.onPostpone}>
          ⏰ Plus tard
        </Button>
        <Button
          variant="ghost"
          className="text-gray-500"
          onClick={props.onCancel}
        >
          ✕
        </Button>
      </div>
    </>
  );
}

export function PreparationScreen(props: {
  advice: string;
  counter: number;
  color: AccentColor;
  onCancel: () => void;
}) {
  return (
    <div className="flex flex-col items-center gap-3 text-center">
      <h2 className="text-xl font-semibold">Préparation</h2>
      <p className="text-sm text-gray-600 dark:text-gray-300">{props.advice}</p>
      {/* New elements each second: WebKit draws a replaced text once, but an edited one over a
          burst of frames. */}
      <div
        key={props.counter}
        className={`text-6xl font-bold tabular-nums ${accentText(props.color)}`}
      >
        {props.counter}
      </div>
      <p key={`line ${props.counter}`} className="text-sm">
        L'exercice démarre automatiquement dans {props.counter}s
      </p>
      <Button variant="ghost" onClick={props.onCancel}>
        Annuler
      </Button>
    </div>
  );
}

export function ProgressBar(props: { fraction: number; color: AccentColor }) {
  const fill = props.color === "blue" ? "bg-blue-500" : "bg-green-500";
  const pct = Math.min(1, Math.max(0, props.fraction)) * 100;
  return (
    <div className="h-2 w-full overflow-hidden rounded-full bg-gray-200 dark:bg-zinc-700">
      <div
        role="progressbar"
        aria-valuenow={Math.round(pct)}
        aria-valuemin={0}
        aria-valuemax={100}
        className={`h-full ${fill} transition-all duration-1000`}
        style={{ width: `${pct}%` }}
      />
    </div>
  );
}

export function CompletedScreen(props: {
  emoji: string;
  title: string;
  lines: string[];
  source: ExerciseSource;
  /** False when the history refused the entry (storage full): the screen must not claim it. */
  recorded: boolean;
  onFinish: () => void;
}) {
  // A write the disk had no room for succeeded all the same: it is not claimed either.
  const storageFull = useStorageFull();
  const how =
    props.source === "prompt" ? "déclenché par votre ressenti a été" : "a été";
  return (
    // The top padding holds the bouncing disc's highest point inside the panel.
    <div className="flex flex-col items-center gap-3 pt-6 text-center">
      <div className="flex h-24 w-24 shrink-0 animate-bounce items-center justify-center rounded-full bg-green-100 text-5xl dark:bg-green-900">
        {props.emoji}
      </div>
      <h2 className="text-xl font-semibold text-green-600 dark:text-green-400">
        {props.title}
      </h2>
      {props.lines.map((line) => (
        <p key={line} className="text-sm">
          {line}
        </p>
      ))}
      <p className="text-xs text-gray-500 dark:text-gray-400">
        {props.recorded && !storageFull
          ? `Cet exercice ${how} enregistré dans votre historique`
          : "Cet exercice n'a pas pu être enregistré dans votre historique"}
      </p>
      <Button onClick={props.onFinish}>Terminer</Button>
    </div>
  );
}

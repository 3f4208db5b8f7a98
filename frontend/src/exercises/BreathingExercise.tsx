import { useState } from "react";
import { Button } from "../components";
import {
  CompletedScreen,
  ExerciseModal,
  IntroScreen,
  PreparationScreen,
  ProgressBar,
  formatMinSec,
} from "./ExerciseFrame";
import type { ExerciseDialogProps } from "./types";
import { useExerciseRun } from "./useExerciseRun";

export type BreathingPhase =
  "intro" | "preparation" | "breathing" | "completed";

export const BREATHING_SECONDS = 120;
const INHALE_SECONDS = 4;
const CYCLE_SECONDS = 10;

/** Where the rhythm stands after `elapsed` whole seconds of breathing. */
export function breathAt(elapsed: number): {
  breathPhase: "inhale" | "exhale";
  breathCount: number;
} {
  const p = elapsed % CYCLE_SECONDS;
  return p < INHALE_SECONDS
    ? { breathPhase: "inhale", breathCount: INHALE_SECONDS - p }
    : { breathPhase: "exhale", breathCount: CYCLE_SECONDS - p };
}

const CIRCLE = {
  inhale: {
    transform: "scale(1.25)",
    background:
      "radial-gradient(circle, rgba(59, 130, 246, 0.4), rgba(147, 197, 253, 0.2))",
    transition: "all 4s ease-in-out",
  },
  exhale: {
    transform: "scale(0.75)",
    background:
      "radial-gradient(circle, rgba(37, 99, 235, 0.5), rgba(59, 130, 246, 0.3))",
    transition: "all 6s ease-in-out",
  },
} as const;

export function BreathingExercise({
  open,
  onClose,
  source = "manual",
  startPhase = "intro",
}: ExerciseDialogProps) {
  const [elapsed, setElapsed] = useState(0);

  const run = useExerciseRun<BreathingPhase>({
    kind: "breathing",
    open,
    onClose,
    source,
    startPhase,
    completedPhase: "completed",
    afterPreparation: "breathing",
    onOpen: () => setElapsed(0),
    onPreparationEnd: () => setElapsed(0),
    onTick: (s, current) => {
      if (current === "breathing") {
        if (s >= BREATHING_SECONDS) {
          run.stopTimer();
          run.setPhase("completed");
          setElapsed(BREATHING_SECONDS);
          run.recordCompletion();
        } else {
          setElapsed(s);
        }
      } else {
        run.stopTimer();
      }
    },
  });

  const { phase } = run;

  const { breathPhase, breathCount } = breathAt(elapsed);
  const inhaling = breathPhase === "inhale";

  return (
    <ExerciseModal open={open} phase={run.phase} onDismiss={run.handleDismiss}>
      {phase === "intro" && (
        <IntroScreen
          emoji="🫁"
          title="Stressé·e ? Pas grave — on s'occupe de toi 💙"
          subtitle={
            source === "prompt"
              ? "Tu sembles un peu stressé·e ? Pas grave — on s'occupe de toi 💙"
              : "Excellente initiative ! Prendre un moment pour respirer est essentiel. 🌿"
          }
          aboutTitle="À propos"
          aboutLines={[
            "Cohérence respiratoire pour calmer le stress",
            "⏱️ 2 min",
          ]}
          prepTitle="Prépare-toi"
          prepLines={[
            "• Assieds-toi confortablement.",
            "• Pose une main sur ton ventre pour sentir le mouvement de ta respiration.",
            "• Respire calmement : inspire 4 secondes, expire 6 secondes 🌿",
          ]}
          prepColor="blue"
          startLabel="🔵 Je respire maintenant"
          onStart={run.handleBegin}
          onPostpone={run.handlePostpone}
          onCancel={run.handleCancel}
        />
      )}
      {phase === "preparation" && (
        <PreparationScreen
          advice="Installe-toi confortablement..."
          counter={run.prepCounter}
          color="blue"
          onCancel={run.handleCancel}
        />
      )}
      {phase === "breathing" && (
        <div className="flex flex-col items-center gap-4 text-center">
          <h2 className="text-xl font-semibold">Respiration guidée</h2>
          <div className="flex h-44 items-center justify-center">
            <div
              data-testid="breathing-circle"
              data-breath={breathPhase}
              className="flex h-32 w-32 items-center justify-center rounded-full"
              style={CIRCLE[breathPhase]}
            >
              <span className="font-semibold text-white drop-shadow">
                {inhaling ? "Inspire" : "Expire"}
              </span>
            </div>
          </div>
          <div
            key={breathCount} // a new element each second, drawn once (see ExerciseFrame)
            className="text-5xl font-bold tabular-nums text-blue-600 dark:text-blue-400"
          >
            {breathCount}
          </div>
          <p className="text-sm">
            {inhaling
              ? "Inspire pendant 4 secondes"
              : "Expire pendant 6 secondes"}
          </p>
          <div className="flex w-full flex-col gap-2 rounded-xl bg-blue-50 p-4 text-sm dark:bg-blue-950">
            <p>Temps restant : {formatMinSec(BREATHING_SECONDS - elapsed)}</p>
            <ProgressBar fraction={elapsed / BREATHING_SECONDS} color="blue" />
          </div>
          <Button variant="ghost" onClick={run.handleCancel}>
            Arrêter
          </Button>
        </div>
      )}
      {phase === "completed" && (
        <CompletedScreen
          emoji="🌿"
          title="Exercice terminé 🌿"
          lines={[
            "Tu viens de prendre un moment pour respirer et te recentrer.",
            "Garde cette énergie pour la suite de ta journée",
          ]}
          source={source}
          recorded={run.completionRecorded}
          onFinish={run.handleFinish}
        />
      )}
    </ExerciseModal>
  );
}

import { useState } from "react";
import { Button } from "../components";
import {
  CompletedScreen,
  ExerciseModal,
  IntroScreen,
  PreparationScreen,
  ProgressBar,
  formatMinSec,
  panelClass,
} from "./ExerciseFrame";
import { playSoundOnce } from "./sound";
import type { ExerciseDialogProps } from "./types";
import { PREPARATION_SECONDS, useExerciseRun } from "./useExerciseRun";

export type EyesPhase =
  | "intro"
  | "preparation"
  | "step1-timer"
  | "step2-instructions"
  | "step2-action"
  | "completed";

const STEP1_SECONDS = 60;

export function EyesExercise({
  open,
  onClose,
  source = "manual",
  startPhase = "intro",
}: ExerciseDialogProps) {
  // The seconds of step 1; the preparation's own count is the frame's.
  const [counter, setCounter] = useState(0);

  const run = useExerciseRun<EyesPhase>({
    kind: "eyes",
    open,
    onClose,
    source,
    startPhase,
    completedPhase: "completed",
    afterPreparation: "step1-timer",
    onOpen: () => setCounter(0),
    onTimerStart: (current) => {
      const initial =
        current === "preparation" ? PREPARATION_SECONDS : STEP1_SECONDS;
      console.log(
        `[EyesExercise] Démarrage timer - phase: ${current}, initialTime: ${initial}s`,
      );
    },
    onPreparationEnd: () => {
      console.log("[EyesExercise] Timer terminé - phase: preparation");
      setCounter(STEP1_SECONDS);
    },
    onTick: (s, current) => {
      if (current !== "step1-timer") {
        run.stopTimer();
        return;
      }
      const left = Math.max(0, STEP1_SECONDS - s);
      setCounter(left);
      if (left > 0) return;
      console.log(`[EyesExercise] Timer terminé - phase: ${current}`);
      run.stopTimer();
      run.setPhase("step2-instructions");
      playSoundOnce("/notification.mp3");
    },
  });

  const { phase } = run;

  return (
    <ExerciseModal open={open} phase={run.phase} onDismiss={run.handleDismiss}>
      {phase === "intro" && (
        <IntroScreen
          emoji="👀"
          title="Exercice pour les yeux"
          subtitle={
            source === "prompt"
              ? "Vos yeux semblent fatigués. Un petit exercice leur fera du bien ! 😊"
              : "Excellente initiative ! Prendre soin de soi est important. 💪"
          }
          aboutTitle="À propos de cet exercice"
          aboutLines={[
            "Quelques gestes simples pour reposer vos yeux, stimuler leur hydratation naturelle 💧 et réduire la fatigue visuelle.",
            "⏱️ Durée : 2-3 minutes",
          ]}
          prepTitle="Préparation"
          prepLines={[
            "• Installez-vous confortablement et regardez vers l'horizon (ou le plus loin possible)",
            "• Alternez : regard au loin 3s → fermer les yeux 3s → répéter",
            "• Puis quelques mouvements oculaires pour finir",
          ]}
          prepColor="green"
          startLabel="👀 Commencer maintenant"
          onStart={run.handleBegin}
          onPostpone={run.handlePostpone}
          onCancel={run.handleCancel}
        />
      )}
      {phase === "preparation" && (
        <PreparationScreen
          advice="Installez-vous confortablement..."
          counter={run.prepCounter}
          color="blue"
          onCancel={run.handleCancel}
        />
      )}
      {phase === "step1-timer" && (
        <div className="flex flex-col items-center gap-4 text-center">
          <h2 className="text-xl font-semibold">Étape 1 – Regard lointain</h2>
          <p className="text-sm">
            Regardez un point fixe au loin (~6m) 3 secondes puis fermez les yeux
            3 secondes
          </p>
          <div
            key={counter} // a new element each second, drawn once (see ExerciseFrame)
            className="text-7xl font-bold tabular-nums text-blue-600 dark:text-blue-400"
          >
            {formatMinSec(counter)}
          </div>
          <ProgressBar
            fraction={(STEP1_SECONDS - counter) / STEP1_SECONDS}
            color="blue"
          />
          <div className="flex w-full justify-end">
            <Button variant="ghost" onClick={run.handleCancel}>
              Arrêter
            </Button>
          </div>
        </div>
      )}
      {phase === "step2-instructions" && (
        <div className="flex flex-col items-center gap-4 text-center">
          <h2 className="text-xl font-semibold">
            Étape 2 – Mobilités oculaires
          </h2>
          <div className={`${panelClass("green")} text-sm`}>
            <p>
              Sans bouger la tête, regardez trois fois à gauche, puis trois fois
              à droite.
            </p>
            <p>
              Ensuite, regardez vers le plafond, puis vers le sol, toujours
              trois fois de suite, en douceur. 👀🌿
            </p>
          </div>
          <div className="grid grid-cols-3 gap-2 text-2xl" aria-hidden="true">
            <span />
            <span>⬆️</span>
            <span />
            <span>⬅️</span>
            <span className="text-4xl">👀</span>
            <span>➡️</span>
            <span />
            <span>⬇️</span>
            <span />
          </div>
          <Button onClick={() => run.setPhase("step2-action")}>
            Commencer les mouvements
          </Button>
        </div>
      )}
      {phase === "step2-action" && (
        <div className="flex flex-col items-center gap-4 text-center">
          <h2 className="text-xl font-semibold">Mobilités oculaires</h2>
          <p className="text-sm">
            Suivez les instructions et prenez votre temps
          </p>
          <div className="flex w-full flex-col gap-2">
            {[
              "1. Gauche ⬅️ (3 fois)",
              "2. Droite ➡️ (3 fois)",
              "3. Haut ⬆️ (3 fois)",
              "4. Bas ⬇️ (3 fois)",
            ].map((line) => (
              <div key={line} className={`${panelClass("blue")} text-sm`}>
                {line}
              </div>
            ))}
          </div>
          <Button
            onClick={() => {
              run.setPhase("completed");
              run.recordCompletion();
            }}
          >
            Exercice terminé
          </Button>
        </div>
      )}
      {phase === "completed" && (
        <CompletedScreen
          emoji="✨"
          title="Bravo !"
          lines={[
            "Un petit geste simple qui aide à préserver vos yeux devant l'écran.",
          ]}
          source={source}
          recorded={run.completionRecorded}
          onFinish={run.handleFinish}
        />
      )}
    </ExerciseModal>
  );
}

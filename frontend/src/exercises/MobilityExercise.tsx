import { useState } from "react";
import { twMerge } from "tailwind-merge";
import { Button } from "../components";
import {
  type AccentColor,
  CompletedScreen,
  ExerciseModal,
  IntroScreen,
  PreparationScreen,
  accentText,
  panelClass,
} from "./ExerciseFrame";
import type { ExerciseDialogProps } from "./types";
import { useExerciseRun } from "./useExerciseRun";

export type MobilityPhase =
  "intro" | "preparation" | "step1" | "step2" | "step3" | "completed";

type Step = "step1" | "step2" | "step3";

export const MOBILITY_STEPS: Record<
  Step,
  {
    seconds: number;
    color: AccentColor;
    runningLine: string;
    advance: string;
    doneTitle: string;
    doneLine: string;
    doneAdvance: string;
  }
> = {
  step1: {
    seconds: 60,
    color: "blue",
    runningLine: "Prenez votre temps",
    advance: "Étape suivante →",
    doneTitle: "Fini !",
    doneLine: "Prêt pour la suite ?",
    doneAdvance: "Continuer vers l'étape 2 →",
  },
  step2: {
    seconds: 45,
    color: "purple",
    runningLine: "Étirez-vous vers le ciel",
    advance: "Passer à l'étape 3",
    doneTitle: "Fini !",
    doneLine: "Prêt pour la dernière étape ?",
    doneAdvance: "Continuer vers l'étape 3 →",
  },
  step3: {
    seconds: 30,
    color: "green",
    runningLine: "Maintenez la posture",
    advance: "Terminer ✓",
    doneTitle: "Parfait !",
    doneLine: "Exercice terminé !",
    doneAdvance: "Terminer l'exercice ✓",
  },
};

const NEXT_STEP: Record<Step, Step | null> = {
  step1: "step2",
  step2: "step3",
  step3: null,
};

function isStep(phase: MobilityPhase): phase is Step {
  return phase === "step1" || phase === "step2" || phase === "step3";
}

function StepInstructions({ step }: { step: Step }) {
  const [imageFailed, setImageFailed] = useState(false);
  if (step === "step1") {
    return (
      <>
        <div className={twMerge(panelClass("blue"), "py-3 text-left text-sm")}>
          <h3 className="mb-1 font-semibold">Suivez la démonstration :</h3>
          {!imageFailed && (
            <img
              src="/assets/mobility-exercise.gif"
              alt="Démonstration exercice détente cervicale"
              className="mx-auto h-32 max-w-full rounded-lg bg-white/50 object-contain shadow-sm"
              onError={() => setImageFailed(true)}
            />
          )}
        </div>
        <div className="rounded-xl bg-gray-100 px-4 py-3 text-left text-sm dark:bg-zinc-800">
          <p>• Penchez lentement la tête vers l'épaule droite, sans forcer.</p>
          <p>
            • Maintenez 5 secondes, sentez l'étirement doux sur le côté opposé.
          </p>
          <p>• Revenez au centre, puis penchez la tête du côté gauche.</p>
          <p>
            • Répétez 3 fois chaque inclinaison, en gardant les épaules
            relâchées.
          </p>
        </div>
        <p className="text-sm text-green-700 dark:text-green-300">
          {"🌬️ "}
          <strong>Astuce respiration :</strong>
          {
            " inspirez profondément en revenant au centre, expirez lentement pendant l'étirement"
          }
        </p>
      </>
    );
  }
  if (step === "step2") {
    return (
      <div className={`${panelClass("purple")} text-left text-sm`}>
        <p>
          • Levez les bras au-dessus de la tête, doigts entrecroisés, paumes
          vers le haut.
        </p>
        <p>
          • Étirez-vous doucement vers le plafond, maintenez 10s puis relâchez.
        </p>
      </div>
    );
  }
  return (
    <>
      <div className={`${panelClass("green")} text-left text-sm`}>
        <p>• Asseyez-vous droit.</p>
        <p>
          • Redressez le dos comme si un fil tirait votre tête vers le plafond.
        </p>
        <p>• Bras tendu vers le sol, paumes en avant.</p>
        <p>• Ouvrez la poitrine et ramenez les épaules en arrière.</p>
        <p>• Accentuez légèrement la courbure naturelle du bas du dos</p>
        <p>• Tenez 15 sec</p>
      </div>
      <div className={`${panelClass("blue")} text-sm`}>
        ✨ Vos épaules se sont ouvertes, gardez une posture positive
      </div>
    </>
  );
}

const STEP_HEADINGS: Record<Step, { title: string; emoji: string }> = {
  step1: { title: "Étape 1 – Détente cervicale", emoji: "🧘‍♀️" },
  step2: { title: "Étape 2 – Éveil corporel assis", emoji: "🙌" },
  step3: { title: "Étape 3 – Ouverture posturale", emoji: "🏛️" },
};

export function MobilityExercise({
  open,
  onClose,
  source = "manual",
  startPhase = "intro",
}: ExerciseDialogProps) {
  const [stepCounter, setStepCounter] = useState(0);

  const run = useExerciseRun<MobilityPhase>({
    kind: "mobility",
    open,
    onClose,
    source,
    startPhase,
    completedPhase: "completed",
    afterPreparation: "step1",
    onOpen: () => setStepCounter(0),
    onPreparationEnd: () => setStepCounter(MOBILITY_STEPS.step1.seconds),
    onTick: (s, current) => {
      if (isStep(current)) {
        const left = Math.max(0, MOBILITY_STEPS[current].seconds - s);
        setStepCounter(left);
        // The step then waits for the user.
        if (left === 0) run.stopTimer();
      } else {
        run.stopTimer();
      }
    },
  });

  const { phase } = run;

  const handleAdvance = () => {
    if (!isStep(phase)) return;
    const next = NEXT_STEP[phase];
    if (next === null) {
      run.stopTimer();
      run.setPhase("completed");
      run.recordCompletion();
      return;
    }
    // A new phase restarts the timer from the moment of the click, at the step's full length.
    setStepCounter(MOBILITY_STEPS[next].seconds);
    run.setPhase(next);
    run.startTimer();
  };

  return (
    <ExerciseModal open={open} phase={run.phase} onDismiss={run.handleDismiss}>
      {phase === "intro" && (
        <IntroScreen
          emoji="💪"
          title="Exercice pour soulager les tensions"
          subtitle={
            source === "prompt"
              ? "Un mal de tête ? Ces mouvements peuvent vraiment aider à soulager les tensions ! 🎯"
              : "Parfait ! Ces exercices vont détendre votre corps et améliorer votre posture. 💪"
          }
          aboutTitle="À propos"
          aboutLines={[
            "Des mouvements doux pour détendre le corps et améliorer votre confort postural.",
            "⏱️ Durée : 2 minutes",
          ]}
          prepTitle="Préparation"
          prepLines={[
            "➡️ Installez-vous confortablement, le dos droit, et suivez les gestes à l'écran à votre rythme",
          ]}
          prepColor="orange"
          startLabel="🚀 Commencer maintenant"
          onStart={run.handleBegin}
          onPostpone={run.handlePostpone}
          onCancel={run.handleCancel}
        />
      )}
      {phase === "preparation" && (
        <PreparationScreen
          advice="Préparez-vous à commencer les mouvements..."
          counter={run.prepCounter}
          color="orange"
          onCancel={run.handleCancel}
        />
      )}
      {isStep(phase) && (
        // Held tight so that a step shows its counter and buttons in the default window
        // (800 x 600) without scrolling.
        <div className="flex flex-col gap-3">
          <h2 className="flex items-center justify-center gap-2 text-center text-xl font-semibold">
            {STEP_HEADINGS[phase].title}
            <span className="text-3xl leading-none">
              {STEP_HEADINGS[phase].emoji}
            </span>
          </h2>
          <StepInstructions step={phase} />
          <StepFooter
            step={phase}
            counter={stepCounter}
            onAdvance={handleAdvance}
            onCancel={run.handleCancel}
          />
        </div>
      )}
      {phase === "completed" && (
        <CompletedScreen
          emoji="💪"
          title="Exercice terminé ! ✅"
          lines={[
            "Ces mouvements interrompent la position prolongée et améliorent votre confort devant l'écran.",
          ]}
          source={source}
          recorded={run.completionRecorded}
          onFinish={run.handleFinish}
        />
      )}
    </ExerciseModal>
  );
}

function StepFooter(props: {
  step: Step;
  counter: number;
  onAdvance: () => void;
  onCancel: () => void;
}) {
  const step = MOBILITY_STEPS[props.step];
  const done = props.counter <= 0;
  return (
    // The counter beside its buttons: one row rather than three.
    <div className="flex flex-wrap items-center justify-center gap-x-5 gap-y-2 text-center">
      <div>
        <div
          key={props.counter} // a new element each second, drawn once (see ExerciseFrame)
          className={`text-4xl font-bold tabular-nums ${accentText(step.color)}`}
        >
          {done ? step.doneTitle : `${props.counter}s`}
        </div>
        <p className="text-sm text-gray-600 dark:text-gray-300">
          {done ? step.doneLine : step.runningLine}
        </p>
      </div>
      <div className="flex gap-2">
        <Button onClick={props.onAdvance}>
          {done ? step.doneAdvance : step.advance}
        </Button>
        {!done && (
          <Button variant="ghost" onClick={props.onCancel}>
            Arrêter
          </Button>
        )}
      </div>
    </div>
  );
}

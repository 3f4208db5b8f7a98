import { useCallback, useEffect, useRef, useState } from "react";
import { Button, Modal } from "../components";
import { useHistoryActions } from "../history";
import {
  COMMAND,
  getCurrentWindow,
  launchBreathingExercise,
  launchEyesExercise,
  launchMobilityExercise,
  recordCheckin,
  snoozePrompt,
} from "../shell-api";

export type Mood = "bien" | "yeux" | "stress" | "tete" | "ignore";

interface PromptOption {
  id: Mood;
  label: string;
  emoji: string;
  action: "record" | "eyes" | "breathing" | "mobility";
}

export const PROMPT_OPTIONS: readonly PromptOption[] = [
  { id: "bien", label: "Je me sens bien", emoji: "\u2705", action: "record" },
  { id: "yeux", label: "Yeux fatigués", emoji: "\u{1F440}", action: "eyes" },
  {
    id: "stress",
    label: "Stressé\u00B7e",
    emoji: "\u{1F62E}\u200D\u{1F4A8}",
    action: "breathing",
  },
  {
    id: "tete",
    label: "Tensions corporelles",
    emoji: "\u{1F915}",
    action: "mobility",
  },
];

export const PROMPT_TIMEOUT_MS = 30000;

const EXERCISE_COMMANDS = {
  eyes: { name: COMMAND.launchEyesExercise, send: launchEyesExercise },
  breathing: {
    name: COMMAND.launchBreathingExercise,
    send: launchBreathingExercise,
  },
  mobility: {
    name: COMMAND.launchMobilityExercise,
    send: launchMobilityExercise,
  },
} as const;

interface MoodPromptProps {
  open: boolean;
  onClose: () => void;
  noOverlay?: boolean;
}

export function MoodPrompt({
  open,
  onClose,
  noOverlay = false,
}: MoodPromptProps) {
  const { addSnoozedWellbeing } = useHistoryActions();
  const [secondsLeft, setSecondsLeft] = useState(PROMPT_TIMEOUT_MS / 1000);
  const secondsRef = useRef(secondsLeft);
  // The first answer wins: a second click, or the timeout after a click, does nothing.
  const answered = useRef(false);
  const takeAnswer = () => {
    if (answered.current) return false;
    answered.current = true;
    return true;
  };

  const handleIgnore = useCallback(async () => {
    if (answered.current) return;
    answered.current = true;
    console.log(
      "[AmbraWarden] Prompt ignoré - enregistrement instant bien-être",
    );
    try {
      await recordCheckin("ignore");
      await getCurrentWindow().close();
    } catch (error) {
      console.error(
        "[AmbraWarden] Erreur lors de l'enregistrement de l'ignore:",
        error,
      );
      onClose();
    }
  }, [onClose]);

  const handleIgnoreRef = useRef(handleIgnore);
  handleIgnoreRef.current = handleIgnore;

  useEffect(() => {
    if (!open) return;
    const timer = setInterval(() => {
      if (secondsRef.current <= 1) {
        secondsRef.current = 0;
        setSecondsLeft(0);
        clearInterval(timer);
        void handleIgnoreRef.current();
        return;
      }
      secondsRef.current -= 1;
      setSecondsLeft(secondsRef.current);
    }, 1000);
    return () => clearInterval(timer);
  }, [open]);

  const handleOptionClick = async (option: PromptOption) => {
    if (!takeAnswer()) return;
    console.log("[PROMPT DEBUG] ========== DÉBUT handleOptionClick ==========");
    console.log("[PROMPT DEBUG] Option cliquée:", option);
    console.log("[AmbraWarden] Clic sur option:", option);
    try {
      if (option.action === "record") {
        console.log("[PROMPT DEBUG] Réponse 'bien' - enregistrement immédiat");
        // The native side closes this window before it sends the check-in to the main page,
        // whose write would otherwise hold the close in the web process both pages share.
        await recordCheckin(option.id);
        console.log("[PROMPT DEBUG] Instant bien-être 'bien' enregistré");
      } else {
        console.log(
          "[PROMPT DEBUG] Réponse négative - attente fin exercice pour enregistrement unique",
        );
        const command = EXERCISE_COMMANDS[option.action];
        console.log(`[PROMPT DEBUG] Appel direct ${command.name}`);
        await command.send();
        console.log(
          "[PROMPT DEBUG] Événement exercice émis - une seule entrée sera créée",
        );
        console.log("[PROMPT DEBUG] Avant onClose()");
      }
      console.log("[PROMPT DEBUG] ========== FIN handleOptionClick ==========");
    } catch (error) {
      // Nothing was answered: the prompt stays open for another answer or its timeout.
      answered.current = false;
      console.error("[PROMPT DEBUG] ERREUR dans handleOptionClick:", error);
      console.error(
        "[AmbraWarden] Erreur lors de l'exécution de la commande:",
        error,
      );
    }
  };

  const handleSnooze = async (minutes: 5 | 10) => {
    if (!takeAnswer()) return;
    // The command goes out first, so the native side closes this window while the entry is
    // written; the entry is written in the same task, so it survives a failed command.
    const snoozed = snoozePrompt(minutes);
    try {
      addSnoozedWellbeing(minutes);
    } catch (error) {
      // A full storage must not keep the prompt from snoozing.
      console.error("[History] Enregistrement impossible:", error);
    }
    console.log(
      `[AmbraWarden] Instant bien-être reporté de ${minutes} minutes`,
    );
    try {
      await snoozed;
      await getCurrentWindow().close();
    } catch (error) {
      console.error("[AmbraWarden] Erreur snooze:", error);
      onClose();
    }
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      widthClass="max-w-sm"
      noOverlay={noOverlay}
      // The prompt opens while the user types elsewhere: a key meant for another window must
      // not answer it, so no answer has the focus until the user moves it there.
      initialFocus="panel"
    >
      <div className="flex items-center justify-between">
        <h2 className="flex items-center gap-2 font-semibold">
          <span aria-hidden="true">{"\u{1F514}"}</span>
          Comment vous sentez-vous ?
        </h2>
        <div className="flex items-center gap-2">
          {/* A new element each second: WebKit draws a replaced text once, but an edited one
              over a burst of frames. */}
          <span
            key={secondsLeft}
            className="text-sm text-zinc-500 tabular-nums dark:text-zinc-400"
          >
            {secondsLeft}s
          </span>
          <button
            type="button"
            title="Fermer"
            aria-label="Fermer"
            onClick={() => void handleIgnore()}
            className="flex h-7 w-7 items-center justify-center rounded-full hover:bg-zinc-100 dark:hover:bg-zinc-800"
          >
            ×
          </button>
        </div>
      </div>
      <div className="mt-4 space-y-2">
        {PROMPT_OPTIONS.map((option) => (
          <button
            key={option.id}
            type="button"
            onClick={() => void handleOptionClick(option)}
            className="flex w-full items-center gap-3 rounded-lg border border-zinc-200 p-2 text-left text-sm hover:bg-zinc-50 dark:border-zinc-800 dark:hover:bg-zinc-900"
          >
            <span
              aria-hidden="true"
              className="flex h-9 w-9 items-center justify-center rounded-md bg-zinc-900 dark:bg-zinc-800"
            >
              {option.emoji}
            </span>
            {option.label}
          </button>
        ))}
      </div>
      <div className="mt-4 grid grid-cols-3 gap-2">
        <Button variant="ghost" onClick={() => void handleSnooze(5)}>
          ⏰ 5 min
        </Button>
        <Button variant="ghost" onClick={() => void handleSnooze(10)}>
          ⏰ 10 min
        </Button>
        <Button
          variant="ghost"
          className="text-zinc-500 dark:text-zinc-400"
          onClick={() => void handleIgnore()}
        >
          Ignorer
        </Button>
      </div>
      <p
        key={secondsLeft}
        className="mt-3 text-center text-xs text-zinc-500 dark:text-zinc-400"
      >
        {`Auto-fermeture dans ${secondsLeft}s • Les exercices s'ouvrent automatiquement`}
      </p>
    </Modal>
  );
}

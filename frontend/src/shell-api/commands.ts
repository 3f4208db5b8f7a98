import { invoke, listen, type UnlistenFn } from "./core";
import type { ShellEvent } from "./internals";

// The labels the native side gives its windows.
export const MAIN_WINDOW = "main";
export const PROMPT_WINDOW = "ambra-prompt";
export const TOAST_WINDOW = "ambra-toast";

// The native side's names for its page commands and events; they are the wire, unchanged.
export const COMMAND = {
  showMain: "show_main",
  showToast: "show_toast",
  showPromptWindow: "show_prompt_window",
  sendTestNotification: "send_test_notification",
  launchEyesExercise: "launch_eyes_exercise",
  launchBreathingExercise: "launch_breathing_exercise",
  launchMobilityExercise: "launch_mobility_exercise",
  snoozePrompt: "snooze_prompt",
  recordCheckin: "record_checkin",
  storageStatus: "storage_status",
} as const;

export const EVENT = {
  startEyesExercise: "start-eyes-exercise",
  startBreathingExercise: "start-breathing-exercise",
  startMobilityExercise: "start-mobility-exercise",
  recordCheckin: "record-checkin",
  snoozeTimer: "snooze-timer",
} as const;

// One function for each command, with its arguments.

/** Shows and focuses the main window (a minimised one stays minimised). */
export async function showMain(): Promise<void> {
  await invoke(COMMAND.showMain);
}

export async function showToast(): Promise<void> {
  await invoke(COMMAND.showToast);
}

/** Opens the break prompt, or brings the open one forward. */
export async function showPromptWindow(): Promise<void> {
  await invoke(COMMAND.showPromptWindow);
}

export async function sendTestNotification(): Promise<void> {
  await invoke(COMMAND.sendTestNotification);
}

export async function launchEyesExercise(): Promise<void> {
  await invoke(COMMAND.launchEyesExercise);
}

export async function launchBreathingExercise(): Promise<void> {
  await invoke(COMMAND.launchBreathingExercise);
}

export async function launchMobilityExercise(): Promise<void> {
  await invoke(COMMAND.launchMobilityExercise);
}

/** Closes the prompt and tells the main page to count `minutes` down. */
export async function snoozePrompt(minutes: number): Promise<void> {
  await invoke(COMMAND.snoozePrompt, { minutes });
}

/** Closes the prompt and tells the main page to record a check-in with this status. */
export async function recordCheckin(status: string): Promise<void> {
  await invoke(COMMAND.recordCheckin, { status });
}

export interface StorageStatus {
  full: boolean;
}

/** Whether the profile's disk is full; null when the native side does not know. */
export async function storageStatus(): Promise<StorageStatus | null> {
  const answer = await invoke(COMMAND.storageStatus);
  if (
    typeof answer === "object" &&
    answer !== null &&
    typeof (answer as { full?: unknown }).full === "boolean"
  ) {
    return { full: (answer as StorageStatus).full };
  }
  return null;
}

// One listener for each event. A handler gets the checked payload, and the event
// as received for its log lines.

export type PageEventHandler<T> = (
  value: T,
  event: ShellEvent<unknown>,
) => void;

export type ExerciseStart = "eyes" | "breathing" | "mobility";

const EXERCISE_EVENTS: Readonly<Record<ExerciseStart, string>> = {
  eyes: EVENT.startEyesExercise,
  breathing: EVENT.startBreathingExercise,
  mobility: EVENT.startMobilityExercise,
};

/** The exercise the prompt asked for, sent to the main page; the payload is null. */
export function onStartExercise(
  kind: ExerciseStart,
  handler: PageEventHandler<void>,
): Promise<UnlistenFn> {
  return listen<unknown>(EXERCISE_EVENTS[kind], (event) =>
    handler(undefined, event),
  );
}

/** A check-in's status: a text as sent; any other payload is kept readable as text. */
export function onRecordCheckin(
  handler: PageEventHandler<string>,
): Promise<UnlistenFn> {
  return listen<unknown>(EVENT.recordCheckin, (event) =>
    handler(
      typeof event.payload === "string"
        ? event.payload
        : JSON.stringify(event.payload),
      event,
    ),
  );
}

/** The snooze's minutes, or null when the payload is not a positive number. */
export function onSnoozeTimer(
  handler: PageEventHandler<number | null>,
): Promise<UnlistenFn> {
  return listen<unknown>(EVENT.snoozeTimer, (event) => {
    const minutes = event.payload;
    handler(
      typeof minutes === "number" && Number.isFinite(minutes) && minutes > 0
        ? minutes
        : null,
      event,
    );
  });
}

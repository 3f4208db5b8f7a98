export { invoke, listen, emit } from "./core";
export type { InvokeArgs, UnlistenFn, EventHandler } from "./core";
export { getCurrentWindow } from "./window";
export type { CurrentWindow } from "./window";
export { MISSING_INTERNALS } from "./internals";
export type { ShellEvent, ShellInternals } from "./internals";
export {
  COMMAND,
  EVENT,
  MAIN_WINDOW,
  PROMPT_WINDOW,
  TOAST_WINDOW,
  showMain,
  showToast,
  showPromptWindow,
  sendTestNotification,
  launchEyesExercise,
  launchBreathingExercise,
  launchMobilityExercise,
  snoozePrompt,
  recordCheckin,
  storageStatus,
  onStartExercise,
  onRecordCheckin,
  onSnoozeTimer,
} from "./commands";
export type {
  StorageStatus,
  PageEventHandler,
  ExerciseStart,
} from "./commands";

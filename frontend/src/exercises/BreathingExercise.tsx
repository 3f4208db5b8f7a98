import type { ExerciseDialogProps } from "./types";

export function BreathingExercise(_props: ExerciseDialogProps) {
  return null;
}

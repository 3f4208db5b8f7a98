import type { ExerciseDialogProps } from "./types";

export function EyesExercise(_props: ExerciseDialogProps) {
  return null;
}

import type { ExerciseDialogProps } from "./types";

export function MobilityExercise(_props: ExerciseDialogProps) {
  return null;
}

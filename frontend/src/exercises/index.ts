export type {
  ExerciseDialogProps,
  ExerciseKind,
  ExerciseSource,
  ExercisesPageProps,
} from "./types";
export { ExercisesPage } from "./ExercisesPage";
export { EyesExercise } from "./EyesExercise";
export { BreathingExercise } from "./BreathingExercise";
export { MobilityExercise } from "./MobilityExercise";

import type { ExerciseKind, ExerciseSource } from "../history";

export type { ExerciseKind, ExerciseSource };

export interface ExerciseDialogProps {
  open: boolean;
  onClose: () => void;
  source?: ExerciseSource;
  startPhase?: "intro";
}

export interface ExercisesPageProps {
  onStartEyes: () => void;
  onStartBreathing: () => void;
  onStartMobility: () => void;
}

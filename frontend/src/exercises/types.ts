export type ExerciseKind = "eyes" | "breathing" | "mobility";
export type ExerciseSource = "prompt" | "manual";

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

import type { ExercisesPageProps } from "./types";

export function ExercisesPage(_props: ExercisesPageProps) {
  return null;
}

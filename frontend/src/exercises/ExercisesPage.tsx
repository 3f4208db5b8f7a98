import { ExerciseCard, type ExerciseCardProps } from "./ExerciseCard";
import type { ExercisesPageProps } from "./types";

type CardText = Omit<ExerciseCardProps, "onClick">;

export const EXERCISE_CARDS: {
  start: keyof ExercisesPageProps;
  card: CardText;
}[] = [
  {
    start: "onStartEyes",
    card: {
      icon: "👀",
      title: "Repos des yeux",
      subtitle: "Contre la fatigue oculaire",
      description:
        "Regard lointain et clignements doux pour reposer vos yeux et stimuler leur hydratation naturelle.",
      steps: [
        "Regardez un point fixe au loin pendant 3 secondes",
        "Fermez les yeux 3 secondes",
        "Mouvements oculaires gauche-droite puis haut-bas",
      ],
      duration: "2-3 minutes",
      cta: "Reposer mes yeux",
      color: "blue",
    },
  },
  {
    start: "onStartBreathing",
    card: {
      icon: "🫁",
      title: "Respiration guidée",
      subtitle: "Cohérence respiratoire",
      description:
        "Cycle simple 4-6 secondes pour calmer le stress et retrouver votre équilibre intérieur.",
      steps: [
        "Inspirez pendant 4 secondes",
        "Expirez pendant 6 secondes",
        "Suivez la bulle visuelle qui guide votre rythme",
      ],
      duration: "2 minutes",
      cta: "Je respire maintenant",
      color: "green",
    },
  },
  {
    start: "onStartMobility",
    card: {
      icon: "💪",
      title: "Mobilité corporelle",
      subtitle: "Soulager les tensions",
      description:
        "Mouvements doux du cou et étirements pour détendre votre corps et améliorer votre posture.",
      steps: [
        "Inclinaisons douces de la tête (cervicales)",
        "Étirements des bras vers le plafond",
        "Ouverture posturale et redressement du dos",
      ],
      duration: "2 minutes",
      cta: "Détendre mon corps",
      color: "orange",
    },
  },
];

export function ExercisesPage(props: ExercisesPageProps) {
  return (
    <div className="flex flex-col gap-6">
      <div>
        <h2 className="text-2xl font-semibold">Exercices de bien-être</h2>
        <p className="text-sm text-gray-600 dark:text-gray-300">
          Des moments simples pour prendre soin de vous devant l'écran
        </p>
      </div>
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-3">
        {EXERCISE_CARDS.map(({ start, card }) => (
          <ExerciseCard
            key={card.title}
            {...card}
            onClick={() => props[start]()}
          />
        ))}
      </div>
      <div className="rounded-xl bg-gray-100 p-4 text-sm dark:bg-zinc-800">
        {"💡 "}
        <strong>Conseil :</strong>
        {
          ' Ces exercices peuvent aussi se déclencher automatiquement quand vous répondez aux prompts "Comment ça va ?" selon votre ressenti.'
        }
      </div>
    </div>
  );
}

export interface OnboardingStep {
  id: string;
  title: string;
  description: string;
  targetPath: string;
  targetElement?: string;
}

export const ONBOARDING_STEPS: readonly OnboardingStep[] = [
  {
    id: "welcome",
    title: "Bienvenue dans Brelmora ! 👋",
    description:
      "Brelmora vous aide à préserver votre santé visuelle et votre bien-être en vous rappelant de faire des pauses régulières. Laissez-nous vous faire découvrir les fonctionnalités principales.",
    targetPath: "/",
  },
  {
    id: "dashboard",
    title: "Dashboard - Votre tableau de bord 📊",
    description:
      "Ici vous voyez le temps restant avant votre prochain instant bien-être, votre statut actuel et un résumé de votre journée. Vous pouvez aussi mettre en pause ou redémarrer le timer.",
    targetPath: "/",
    targetElement: '[data-onboarding="dashboard-card"]',
  },
  {
    id: "history",
    title: "Historique - Suivez vos progrès 📈",
    description:
      "Consultez l'historique de vos pauses et exercices. Analysez vos habitudes et suivez vos progrès au fil du temps pour maintenir une routine saine.",
    targetPath: "/history",
    targetElement: '[data-onboarding="history-page"]',
  },
  {
    id: "exercises",
    title: "Exercices - Détendez-vous 🧘‍♀️",
    description:
      "Accédez aux exercices de détente : pour les yeux, la respiration et la mobilité. Vous pouvez les faire à tout moment, même en dehors des rappels automatiques.",
    targetPath: "/exercises",
    targetElement: '[data-onboarding="exercises-page"]',
  },
  {
    id: "settings",
    title: "Réglages - Personnalisez votre expérience ⚙️",
    description:
      "Configurez vos horaires de travail, la fréquence des rappels et adaptez Brelmora à votre rythme de travail. Vos paramètres sont sauvegardés automatiquement.",
    targetPath: "/settings",
    targetElement: '[data-onboarding="settings-page"]',
  },
  {
    id: "ready",
    title: "Prêt à commencer ! 🚀",
    description:
      "Vous connaissez maintenant toutes les fonctionnalités de Brelmora. Avant de commencer, nous vous recommandons de personnaliser vos réglages.",
    targetPath: "/",
  },
  {
    id: "configure",
    title: "Configurez vos préférences ⚙️",
    description:
      "Maintenant, personnalisez vos intervalles de rappel, vos horaires de travail et vos préférences. Cela permettra à Brelmora de s'adapter parfaitement à votre rythme !",
    targetPath: "/settings",
    targetElement: '[data-onboarding="settings-page"]',
  },
];

const STEP_EMOJI: Record<string, string> = {
  welcome: "👋",
  dashboard: "📊",
  history: "📈",
  exercises: "🧘‍♀️",
  settings: "⚙️",
  ready: "🚀",
  configure: "⚙️",
};

export function stepEmoji(id: string): string {
  return Object.hasOwn(STEP_EMOJI, id) ? STEP_EMOJI[id] : "";
}

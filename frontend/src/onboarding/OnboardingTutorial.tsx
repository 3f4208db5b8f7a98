export interface OnboardingTutorialProps {
  isVisible: boolean;
  onComplete: () => void;
  onSkip: () => void;
}

export function OnboardingTutorial(_props: OnboardingTutorialProps) {
  return null;
}

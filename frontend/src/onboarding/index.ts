export type { OnboardingTutorialProps } from "./OnboardingTutorial";
export { OnboardingTutorial } from "./OnboardingTutorial";

export type { OnboardingTutorialProps } from "./OnboardingTutorial";
export { OnboardingTutorial } from "./OnboardingTutorial";
export { ONBOARDING_STEPS, stepEmoji } from "./steps";
export type { OnboardingStep } from "./steps";
export { ONBOARDING_PREFIX, useTutorialFlag } from "./useTutorialFlag";
export type { TutorialFlag, TutorialOutcome } from "./useTutorialFlag";

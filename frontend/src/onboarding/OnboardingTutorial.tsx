import { useEffect, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { Button, DialogFrame } from "../components";
import {
  HIGHLIGHT_STYLE,
  applyHighlight,
  blurActiveElement,
  removeHighlights,
} from "./highlight";
import { ONBOARDING_STEPS, stepEmoji } from "./steps";

export interface OnboardingTutorialProps {
  isVisible: boolean;
  onComplete: () => void;
  onSkip: () => void;
}

export const HIGHLIGHT_DELAY_MS = 200;

export function OnboardingTutorial({
  isVisible,
  onComplete,
  onSkip,
}: OnboardingTutorialProps) {
  const [index, setIndex] = useState(0);
  const [shownVisible, setShownVisible] = useState(false);
  const location = useLocation();
  const navigate = useNavigate();
  const pathRef = useRef(location.pathname);
  pathRef.current = location.pathname;

  // Every showing starts again at the first step.
  if (isVisible !== shownVisible) {
    setShownVisible(isVisible);
    if (isVisible) setIndex(0);
  }

  const step = ONBOARDING_STEPS[Math.min(index, ONBOARDING_STEPS.length - 1)];
  const isLast = index >= ONBOARDING_STEPS.length - 1;

  // Move the page once per step; the user may then browse elsewhere. The router hands out a new
  // navigate after every move, so it is read through a ref, not watched.
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;
  useEffect(() => {
    if (!isVisible) return;
    if (step.targetPath !== pathRef.current)
      navigateRef.current(step.targetPath);
  }, [isVisible, step]);

  const target = isVisible ? step.targetElement : undefined;
  useEffect(() => {
    if (target === undefined) return;
    const timer = setTimeout(() => {
      blurActiveElement();
      removeHighlights();
      applyHighlight(target);
    }, HIGHLIGHT_DELAY_MS);
    return () => {
      clearTimeout(timer);
      removeHighlights();
    };
  }, [target]);

  if (!isVisible) return null;

  const skip = () => {
    removeHighlights();
    onSkip();
  };

  return (
    <DialogFrame
      layerClass="fixed inset-0 z-50 flex items-center justify-center p-4"
      panelClass="w-full max-w-lg rounded-2xl border border-zinc-200 bg-white text-zinc-900 shadow-xl dark:border-zinc-800 dark:bg-zinc-950 dark:text-zinc-100"
      contentClass="p-6"
      backdropClass="absolute inset-0 bg-black/30"
      onBackdropClick={skip}
      backdropTestId="onboarding-backdrop"
    >
      <style>{HIGHLIGHT_STYLE}</style>
      <div className="flex items-start justify-between gap-4">
        <div className="flex items-center gap-3">
          <span className="text-4xl" aria-hidden="true">
            {stepEmoji(step.id)}
          </span>
          <div>
            <h2 className="text-lg font-semibold">{step.title}</h2>
            <p className="text-sm text-zinc-500 dark:text-zinc-400">
              {`Étape ${index + 1} sur ${ONBOARDING_STEPS.length}`}
            </p>
          </div>
        </div>
        <Button
          variant="ghost"
          title="Passer le tutoriel"
          onClick={skip}
          className="shrink-0 whitespace-nowrap"
        >
          Passer ✕
        </Button>
      </div>
      <div className="mt-4 h-2 w-full overflow-hidden rounded-full bg-zinc-200 dark:bg-zinc-800">
        <div
          className="h-full bg-blue-500 transition-all duration-300"
          style={{
            width: `${((index + 1) / ONBOARDING_STEPS.length) * 100}%`,
          }}
        />
      </div>
      <p className="mt-4 text-sm">{step.description}</p>
      <div className="mt-6 flex items-center justify-between">
        <div>
          {index > 0 && (
            <Button
              variant="ghost"
              onClick={() => setIndex((i) => Math.max(0, i - 1))}
            >
              ← Précédent
            </Button>
          )}
        </div>
        <div className="flex gap-2">
          <Button variant="ghost" onClick={skip}>
            Passer
          </Button>
          <Button
            data-autofocus
            onClick={() => {
              if (isLast) onComplete();
              else setIndex((i) => i + 1);
            }}
          >
            {isLast ? "Terminer ✓" : "Suivant →"}
          </Button>
        </div>
      </div>
    </DialogFrame>
  );
}

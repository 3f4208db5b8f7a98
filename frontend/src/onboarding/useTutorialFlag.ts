import { useCallback, useEffect, useState } from "react";

/** Per account: "completed" or "skipped" once the tutorial was seen; absent, it shows. */
export const ONBOARDING_PREFIX = "brelmora-onboarding-";

export type TutorialOutcome = "completed" | "skipped";

export interface TutorialFlag {
  visible: boolean;
  finish(outcome: TutorialOutcome): void;
  restart(): void;
}

/**
 * Whether the first-run tutorial shows for the signed-in account `email` (none while `signedIn`
 * is false), and its outcome kept in local storage.
 */
export function useTutorialFlag(
  email: string,
  signedIn: boolean,
): TutorialFlag {
  const [visible, setVisible] = useState(false);
  // Outcomes a full storage refused: they keep the tutorial closed for this run all the same.
  const [unstoredFlags, setUnstoredFlags] = useState<Record<string, string>>(
    {},
  );
  const unstoredFlag = unstoredFlags[email];
  useEffect(() => {
    if (!signedIn) return;
    const flag = localStorage.getItem(ONBOARDING_PREFIX + email);
    if (!flag && !unstoredFlag) setVisible(true);
  }, [signedIn, email, unstoredFlag]);

  const finish = useCallback(
    (outcome: TutorialOutcome) => {
      // Hidden first: a refused write must not leave the tutorial on the screen.
      setVisible(false);
      if (!signedIn) return;
      try {
        localStorage.setItem(ONBOARDING_PREFIX + email, outcome);
      } catch (error) {
        console.error("[AmbraWarden] Tutoriel non enregistré:", error);
        setUnstoredFlags((flags) => ({ ...flags, [email]: outcome }));
      }
    },
    [signedIn, email],
  );

  const restart = () => {
    if (!signedIn) return;
    localStorage.removeItem(ONBOARDING_PREFIX + email);
    setUnstoredFlags(({ [email]: _dropped, ...others }) => others);
    setVisible(true);
  };

  return { visible, finish, restart };
}

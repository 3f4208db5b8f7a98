import { render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { EyesExercise } from "./EyesExercise";
import {
  DialogHarness,
  advance,
  click,
  clickBackdrop,
  pressEscape,
  stallClock,
  written,
  withFakeExerciseClock,
} from "./testing";

withFakeExerciseClock();

beforeEach(() => {
  vi.spyOn(window.HTMLMediaElement.prototype, "play").mockResolvedValue();
});

function setup(source: "manual" | "prompt" = "manual") {
  const onClose = vi.fn();
  render(
    <DialogHarness Dialog={EyesExercise} source={source} onClose={onClose} />,
  );
  return { onClose };
}

const toPreparation = () => click("👀 Commencer maintenant");
const toStep1 = () => {
  toPreparation();
  advance(5000);
};
const toStep1Running = () => {
  toStep1();
  advance(100);
};
const toInstructions = () => {
  toStep1Running();
  advance(60_000);
};
const toAction = () => {
  toInstructions();
  click("Commencer les mouvements");
};
const toCompleted = () => {
  toAction();
  click("Exercice terminé");
};

describe("EyesExercise recording", () => {
  const cancelled = {
    type: "exercise-cancelled",
    exerciseKind: "eyes",
    source: "manual",
  };
  const completed = {
    type: "exercise-completed",
    exerciseKind: "eyes",
    source: "manual",
  };
  it.each([
    [
      "Plus tard in intro",
      () => {},
      () => click("⏰ Plus tard"),
      [{ ...cancelled, type: "exercise-snoozed", snoozeMinutes: 10 }],
      true,
    ],
    ["✕ in intro", () => {}, () => click("✕"), [cancelled], true],
    ["Escape in intro", () => {}, pressEscape, [cancelled], true],
    [
      "Annuler in preparation",
      toPreparation,
      () => click("Annuler"),
      [cancelled],
      true,
    ],
    [
      "Arrêter in step 1",
      toStep1Running,
      () => click("Arrêter"),
      [cancelled],
      true,
    ],
    [
      "Escape in step 2 instructions",
      toInstructions,
      pressEscape,
      [cancelled],
      true,
    ],
    ["backdrop in step 2 action", toAction, clickBackdrop, [cancelled], true],
    [
      "Exercice terminé in step 2 action",
      toAction,
      () => click("Exercice terminé"),
      [completed],
      false,
    ],
    [
      "Terminer when completed",
      toCompleted,
      () => click("Terminer"),
      [completed],
      true,
    ],
    ["Escape when completed", toCompleted, pressEscape, [completed], true],
    ["backdrop when completed", toCompleted, clickBackdrop, [completed], true],
  ])("%s", (_name, reach, act, entries, closes) => {
    const { onClose } = setup();
    reach();
    act();
    expect(written()).toEqual(entries);
    expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
  });

  it("writes the prompt source, also when a start event turns a manual run into a prompt run", () => {
    const onClose = vi.fn();
    const { rerender } = render(
      <EyesExercise
        open
        source="manual"
        startPhase="intro"
        onClose={onClose}
      />,
    );
    expect(
      screen.getByText(
        "Excellente initiative ! Prendre soin de soi est important. 💪",
      ),
    ).toBeInTheDocument();
    click("👀 Commencer maintenant");
    advance(2000);
    rerender(
      <EyesExercise
        open
        source="prompt"
        startPhase="intro"
        onClose={onClose}
      />,
    );
    // The run goes on where it stood.
    expect(screen.getByText("3")).toBeInTheDocument();
    click("Annuler");
    expect(written()).toEqual([
      { type: "exercise-cancelled", exerciseKind: "eyes", source: "prompt" },
    ]);
  });

  it("a double click on a closing button writes one entry", () => {
    const onClose = vi.fn();
    render(
      <EyesExercise
        open
        source="manual"
        startPhase="intro"
        onClose={onClose}
      />,
    );
    click("⏰ Plus tard");
    click("⏰ Plus tard");
    expect(written()).toHaveLength(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("EyesExercise timing", () => {
  it("counts the preparation and step 1 down from the wall clock", () => {
    setup();
    toPreparation();
    expect(
      screen.getByText("L'exercice démarre automatiquement dans 5s"),
    ).toBeInTheDocument();
    advance(900);
    expect(screen.getByText("5")).toBeInTheDocument();
    advance(200);
    expect(screen.getByText("4")).toBeInTheDocument();
    advance(3900);
    // 0 reached after 5 s: step 1 shows its full minute during the delayed start.
    expect(screen.getByText("Étape 1 – Regard lointain")).toBeInTheDocument();
    expect(screen.getByText("1:00")).toBeInTheDocument();
    advance(100);
    advance(1000);
    expect(screen.getByText("0:59")).toBeInTheDocument();
    // The page's timers stalled for 3 s: the next tick shows the clock's value.
    stallClock(3000);
    advance(100);
    expect(screen.getByText("0:56")).toBeInTheDocument();
  });

  it("reaches step 2 only once its 60 s have passed, and tries the sound once", () => {
    const play = vi.mocked(window.HTMLMediaElement.prototype.play);
    setup();
    toStep1Running();
    advance(59_900);
    expect(screen.getByText("0:01")).toBeInTheDocument();
    expect(play).not.toHaveBeenCalled();
    advance(100);
    expect(
      screen.getByText("Étape 2 – Mobilités oculaires"),
    ).toBeInTheDocument();
    expect(play).toHaveBeenCalledTimes(1);
    advance(5000);
    expect(play).toHaveBeenCalledTimes(1);
  });

  it.each([
    [
      "refused playback",
      () =>
        vi
          .mocked(window.HTMLMediaElement.prototype.play)
          .mockRejectedValue(new Error("no sound")),
    ],
    [
      "audio element that throws at once",
      () =>
        vi.stubGlobal("Audio", function NoAudio() {
          throw new Error("no audio");
        }),
    ],
  ])("a %s changes nothing visible", async (_name, breakSound) => {
    breakSound();
    setup();
    toInstructions();
    await Promise.resolve();
    expect(
      screen.getByText("Étape 2 – Mobilités oculaires"),
    ).toBeInTheDocument();
    vi.unstubAllGlobals();
  });

  it.each([
    ["left hidden", false],
    ["reopened at once", true],
  ])(
    "closing during the delayed start leaves nothing running (%s)",
    (_name, reopenAtOnce) => {
      const play = vi.mocked(window.HTMLMediaElement.prototype.play);
      setup();
      toStep1();
      expect(screen.getByText("1:00")).toBeInTheDocument();
      pressEscape();
      if (reopenAtOnce) click("reopen");
      advance(70_000);
      // No repeating timer is left behind, and no later phase change follows.
      expect(vi.getTimerCount()).toBe(0);
      expect(play).not.toHaveBeenCalled();
      expect(written()).toEqual([
        { type: "exercise-cancelled", exerciseKind: "eyes", source: "manual" },
      ]);
      if (!reopenAtOnce) click("reopen");
      expect(screen.getByText("Exercice pour les yeux")).toBeInTheDocument();
    },
  );
});

describe("EyesExercise with a full storage", () => {
  it.each([
    ["⏰ Plus tard", () => click("⏰ Plus tard")],
    ["✕", () => click("✕")],
    ["Escape", pressEscape],
  ])(
    "%s still closes the dialog when the entry cannot be written",
    (_name, act) => {
      vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
        throw new DOMException("full", "QuotaExceededError");
      });
      const error = vi.spyOn(console, "error").mockImplementation(() => {});
      const { onClose } = setup();
      act();
      expect(onClose).toHaveBeenCalledTimes(1);
      expect(
        screen.queryByText("Exercice pour les yeux"),
      ).not.toBeInTheDocument();
      expect(error).toHaveBeenCalled();
    },
  );

  it("the completed screen says the exercise could not be recorded", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    setup();
    toAction();
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    click("Exercice terminé");
    expect(
      screen.getByText(
        "Cet exercice n'a pas pu être enregistré dans votre historique",
      ),
    ).toBeInTheDocument();
    expect(screen.queryByText(/a été enregistré/)).not.toBeInTheDocument();
  });
});

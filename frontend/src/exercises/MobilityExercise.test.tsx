import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { MobilityExercise } from "./MobilityExercise";
import {
  DialogHarness,
  advance,
  click,
  clickBackdrop,
  pressEscape,
  written,
  withFakeExerciseClock,
} from "./testing";

withFakeExerciseClock();

function setup() {
  const onClose = vi.fn();
  render(<DialogHarness Dialog={MobilityExercise} onClose={onClose} />);
  return { onClose };
}

const toPreparation = () => click("🚀 Commencer maintenant");
const toStep1 = () => {
  toPreparation();
  advance(5000);
  advance(100);
};
const toStep3 = () => {
  toStep1();
  click("Étape suivante →");
  click("Passer à l'étape 3");
};
const toCompleted = () => {
  toStep3();
  click("Terminer ✓");
};

const entry = (type: string) => ({
  type,
  exerciseKind: "mobility",
  source: "manual",
});

describe("MobilityExercise recording", () => {
  it.each([
    [
      "Plus tard in intro",
      () => {},
      () => click("⏰ Plus tard"),
      [{ ...entry("exercise-snoozed"), snoozeMinutes: 10 }],
      1,
    ],
    [
      "Annuler in preparation",
      toPreparation,
      () => click("Annuler"),
      [entry("exercise-cancelled")],
      1,
    ],
    [
      "Arrêter in step 1",
      toStep1,
      () => click("Arrêter"),
      [entry("exercise-cancelled")],
      1,
    ],
    [
      "Escape in a step whose counter ended",
      () => {
        toStep1();
        advance(61_000);
      },
      pressEscape,
      [entry("exercise-cancelled")],
      1,
    ],
    [
      "Terminer ✓ in step 3 before its end",
      toStep3,
      () => click("Terminer ✓"),
      [entry("exercise-completed")],
      0,
    ],
    [
      "Terminer l'exercice ✓ after step 3 ended",
      () => {
        toStep3();
        advance(31_000);
      },
      () => click("Terminer l'exercice ✓"),
      [entry("exercise-completed")],
      0,
    ],
    [
      "backdrop when completed",
      toCompleted,
      clickBackdrop,
      [entry("exercise-completed")],
      1,
    ],
    [
      "Terminer when completed",
      toCompleted,
      () => click("Terminer"),
      [entry("exercise-completed")],
      1,
    ],
  ])("%s", (_name, reach, act, entries, closes) => {
    const { onClose } = setup();
    reach();
    act();
    expect(written()).toEqual(entries);
    expect(onClose).toHaveBeenCalledTimes(closes);
  });
});

describe("MobilityExercise steps", () => {
  it("starts the next step at its full length from the click", () => {
    setup();
    toStep1();
    advance(20_000);
    expect(screen.getByText("40s")).toBeInTheDocument();
    click("Étape suivante →");
    expect(
      screen.getByText("Étape 2 – Éveil corporel assis"),
    ).toBeInTheDocument();
    expect(screen.getByText("45s")).toBeInTheDocument();
    advance(1000);
    expect(screen.getByText("44s")).toBeInTheDocument();
  });

  it.each([
    ["step 1", () => {}, 60, "Fini !", "Continuer vers l'étape 2 →"],
    [
      "step 2",
      () => click("Étape suivante →"),
      45,
      "Fini !",
      "Continuer vers l'étape 3 →",
    ],
    [
      "step 3",
      () => {
        click("Étape suivante →");
        click("Passer à l'étape 3");
      },
      30,
      "Parfait !",
      "Terminer l'exercice ✓",
    ],
  ])(
    "%s waits without limit once its counter ends",
    (_name, reach, seconds, done, button) => {
      setup();
      toStep1();
      reach();
      advance(seconds * 1000);
      advance(600_000);
      expect(screen.getByText(done)).toBeInTheDocument();
      expect(
        screen.queryByRole("button", { name: "Arrêter" }),
      ).not.toBeInTheDocument();
      expect(screen.getByRole("button", { name: button })).toBeInTheDocument();
      expect(written()).toEqual([]);
    },
  );

  it("hides the demonstration when it cannot be loaded, keeping its heading", () => {
    setup();
    toStep1();
    const image = screen.getByAltText(
      "Démonstration exercice détente cervicale",
    );
    expect(image).toHaveAttribute("src", "/assets/mobility-exercise.gif");
    fireEvent.error(image);
    expect(
      screen.queryByAltText("Démonstration exercice détente cervicale"),
    ).not.toBeInTheDocument();
    expect(screen.getByText("Suivez la démonstration :")).toBeInTheDocument();
  });
});

it("each step starts at its top, not where the last one was scrolled to", () => {
  setup();
  toStep1();
  const content = screen
    .getByRole("dialog")
    .querySelector<HTMLElement>(".overflow-y-auto")!;
  content.scrollTop = 300;
  click("Étape suivante →");
  expect(screen.getByText("Étape 2 – Éveil corporel assis")).toBeVisible();
  expect(content.scrollTop).toBe(0);
});

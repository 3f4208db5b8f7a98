import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { BreathingExercise, breathAt } from "./BreathingExercise";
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

function setup(source: "manual" | "prompt" = "manual") {
  const onClose = vi.fn();
  render(
    <DialogHarness
      Dialog={BreathingExercise}
      source={source}
      onClose={onClose}
    />,
  );
  return { onClose };
}

const toPreparation = () => click("🔵 Je respire maintenant");
/** Into the breathing phase, its timer running since 0 s. */
const toBreathing = () => {
  toPreparation();
  advance(5000);
  advance(100);
};
const toCompleted = () => {
  toBreathing();
  advance(120_000);
};

const entry = (type: string, source = "manual") => ({
  type,
  exerciseKind: "breathing",
  source,
});

describe("BreathingExercise recording", () => {
  it.each([
    [
      "Plus tard in intro",
      () => {},
      () => click("⏰ Plus tard"),
      [{ ...entry("exercise-snoozed"), snoozeMinutes: 10 }],
      1,
    ],
    [
      "✕ in intro",
      () => {},
      () => click("✕"),
      [entry("exercise-cancelled")],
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
      "Arrêter at 119 s",
      () => {
        toBreathing();
        advance(119_000);
      },
      () => click("Arrêter"),
      [entry("exercise-cancelled")],
      1,
    ],
    [
      "backdrop while breathing",
      toBreathing,
      clickBackdrop,
      [entry("exercise-cancelled")],
      1,
    ],
    [
      "nothing, 120 s passing",
      toBreathing,
      () => advance(120_000),
      [entry("exercise-completed")],
      0,
    ],
    [
      "Terminer when completed",
      toCompleted,
      () => click("Terminer"),
      [entry("exercise-completed")],
      1,
    ],
    [
      "Escape when completed",
      toCompleted,
      pressEscape,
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

  it("records one completion when a throttled page passes 120 s between two ticks", () => {
    setup("prompt");
    toBreathing();
    advance(30_000);
    stallClock(200_000);
    advance(100);
    expect(screen.getByText("Exercice terminé 🌿")).toBeInTheDocument();
    expect(
      screen.getByText(
        "Cet exercice déclenché par votre ressenti a été enregistré dans votre historique",
      ),
    ).toBeInTheDocument();
    advance(10_000);
    click("Terminer");
    expect(written()).toEqual([entry("exercise-completed", "prompt")]);
  });
});

describe("BreathingExercise rhythm", () => {
  it("follows 4 s in and 6 s out", () => {
    const cycle = Array.from({ length: 10 }, (_, p) => breathAt(p));
    expect(cycle.map((b) => b.breathCount)).toEqual([
      4, 3, 2, 1, 6, 5, 4, 3, 2, 1,
    ]);
    expect(cycle.map((b) => b.breathPhase[0]).join("")).toBe("iiiieeeeee");
    expect(breathAt(117)).toEqual(breathAt(7));
  });

  it("shows the count, the direction and the remaining time as the seconds pass", () => {
    setup();
    toBreathing();
    const circle = () => screen.getByTestId("breathing-circle");
    expect(screen.getByText("Temps restant : 2:00")).toBeInTheDocument();
    expect(screen.getByText("Inspire pendant 4 secondes")).toBeInTheDocument();
    expect(circle()).toHaveStyle({ transform: "scale(1.25)" });
    advance(4000);
    expect(screen.getByText("Expire pendant 6 secondes")).toBeInTheDocument();
    expect(screen.getByText("6")).toBeInTheDocument();
    expect(circle()).toHaveStyle({ transform: "scale(0.75)" });
    advance(115_000);
    expect(screen.getByText("Temps restant : 0:01")).toBeInTheDocument();
  });
});

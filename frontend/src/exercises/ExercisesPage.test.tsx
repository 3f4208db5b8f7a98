import { render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  BreathingExercise,
  ExercisesPage,
  EyesExercise,
  MobilityExercise,
  type ExerciseKind,
} from ".";
import { advance, click, stallClock, written } from "./testing";

describe("ExercisesPage", () => {
  it.each([
    ["Reposer mes yeux", "onStartEyes"],
    ["Je respire maintenant", "onStartBreathing"],
    ["Détendre mon corps", "onStartMobility"],
  ] as const)("%s starts its exercise", (cta, handler) => {
    const handlers = {
      onStartEyes: vi.fn(),
      onStartBreathing: vi.fn(),
      onStartMobility: vi.fn(),
    };
    render(<ExercisesPage {...handlers} />);
    click(cta);
    for (const [name, fn] of Object.entries(handlers)) {
      expect(fn).toHaveBeenCalledTimes(name === handler ? 1 : 0);
    }
  });
});

/** The three dialogs as the shell keeps them: all mounted, at most one open. */
function Dialogs(props: { active: ExerciseKind | null; onClose: () => void }) {
  const common = {
    onClose: props.onClose,
    source: "prompt",
    startPhase: "intro",
  } as const;
  return (
    <>
      <EyesExercise open={props.active === "eyes"} {...common} />
      <BreathingExercise open={props.active === "breathing"} {...common} />
      <MobilityExercise open={props.active === "mobility"} {...common} />
    </>
  );
}

describe("a start event of another kind", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "log").mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("hides the open run without an entry; the new run records its own", () => {
    const onClose = vi.fn();
    const { rerender } = render(
      <Dialogs active="breathing" onClose={onClose} />,
    );
    click("🔵 Je respire maintenant");
    advance(5100);
    // 118 s into the run by its clock, without ticking through them one by one.
    stallClock(118_000);
    advance(100);
    expect(screen.getByText("Temps restant : 0:02")).toBeInTheDocument();
    rerender(<Dialogs active="mobility" onClose={onClose} />);
    // The replaced breathing run would have completed here.
    advance(10_000);
    expect(written()).toEqual([]);
    expect(onClose).not.toHaveBeenCalled();
    expect(
      screen.getByText("Exercice pour soulager les tensions"),
    ).toBeInTheDocument();
    click("✕");
    expect(written()).toEqual([
      {
        type: "exercise-cancelled",
        exerciseKind: "mobility",
        source: "prompt",
      },
    ]);
  });

  it("the shell going away records nothing for the open run", () => {
    const { unmount } = render(<Dialogs active="eyes" onClose={() => {}} />);
    click("👀 Commencer maintenant");
    advance(2000);
    unmount();
    advance(120_000);
    expect(written()).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });
});

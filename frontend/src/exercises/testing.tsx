import { act, fireEvent, screen } from "@testing-library/react";
import { type ComponentType, useState } from "react";
import { afterEach, beforeEach, vi } from "vitest";
import { historyStore } from "../history";
import type { ExerciseDialogProps, ExerciseSource } from "./types";

/** Every exercise suite runs on a fake clock set to one fixed morning, with its logs silenced. */
export function withFakeExerciseClock() {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2025-03-05T10:00:00.000Z"));
    vi.spyOn(console, "log").mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
  });
}

/** Advances fake time in 100 ms steps, letting React apply each tick's updates. */
export function advance(ms: number) {
  for (let left = ms; left > 0; left -= 100) {
    act(() => {
      vi.advanceTimersByTime(Math.min(100, left));
    });
  }
}

/** Moves the wall clock on without running any timer, as a throttled page would see it. */
export function stallClock(ms: number) {
  vi.setSystemTime(Date.now() + ms);
}

export function click(name: string) {
  fireEvent.click(screen.getByRole("button", { name }));
}

export function pressEscape() {
  fireEvent.keyDown(window, { key: "Escape" });
}

export function clickBackdrop() {
  fireEvent.click(screen.getByTestId("modal-backdrop"));
}

export function written() {
  return historyStore.loadHistory().map((e) => ({
    type: e.type,
    exerciseKind: e.exerciseKind,
    source: e.source,
    ...(e.snoozeMinutes === undefined
      ? {}
      : { snoozeMinutes: e.snoozeMinutes }),
  }));
}

/** Owns the dialog the way the main window's shell does: a close hides it. */
export function DialogHarness(props: {
  Dialog: ComponentType<ExerciseDialogProps>;
  source?: ExerciseSource;
  onClose: () => void;
}) {
  const { Dialog } = props;
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        reopen
      </button>
      <Dialog
        open={open}
        source={props.source ?? "manual"}
        startPhase="intro"
        onClose={() => {
          props.onClose();
          setOpen(false);
        }}
      />
    </>
  );
}

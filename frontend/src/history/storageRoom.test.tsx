import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CompletedScreen } from "../exercises/ExerciseFrame";
import { historyStore } from "./store";
import {
  resetStorageRoom,
  STORAGE_FULL_TEXT,
  STORAGE_RECHECK_MS,
  StorageFullBanner,
} from "./storageRoom";

const invoke = vi.fn<(name: string) => Promise<unknown>>();
// The native side's answer, under the page API's typed commands.
vi.mock("../shell-api/core", async (original) => ({
  ...(await original<typeof import("../shell-api/core")>()),
  invoke: (name: string) => invoke(name),
}));

const flush = () => act(async () => {});

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  resetStorageRoom();
  invoke.mockReset();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("the full-disk banner", () => {
  it("shows after a write to a full disk and goes once there is room again", async () => {
    invoke.mockResolvedValue({ full: false });
    render(<StorageFullBanner />);
    await flush();
    expect(invoke).toHaveBeenCalledWith("storage_status");
    expect(screen.queryByRole("alert")).toBeNull();

    // The write itself succeeds (the engine drops it later): the question after it tells.
    invoke.mockResolvedValue({ full: true });
    act(() => void historyStore.addCheckIn("bien"));
    await flush();
    expect(screen.getByRole("alert").textContent).toBe(STORAGE_FULL_TEXT);

    // Asked again while full, and gone once room is back.
    const asked = invoke.mock.calls.length;
    await act(async () => vi.advanceTimersByTime(STORAGE_RECHECK_MS));
    expect(invoke.mock.calls.length).toBe(asked + 1);
    expect(screen.getByRole("alert")).toBeTruthy();
    invoke.mockResolvedValue({ full: false });
    await act(async () => vi.advanceTimersByTime(STORAGE_RECHECK_MS));
    expect(screen.queryByRole("alert")).toBeNull();
    // With room, nothing is asked on a timer.
    const settled = invoke.mock.calls.length;
    await act(async () => vi.advanceTimersByTime(10 * STORAGE_RECHECK_MS));
    expect(invoke.mock.calls.length).toBe(settled);
  });

  it("asks after another window's write to the history, and only after one", async () => {
    invoke.mockResolvedValue({ full: false });
    render(<StorageFullBanner />);
    await flush();
    const asked = invoke.mock.calls.length;
    invoke.mockResolvedValue({ full: true });
    const written = (key: string) =>
      act(() => {
        window.dispatchEvent(new StorageEvent("storage", { key }));
      });
    await written("brelmora-settings");
    await flush();
    expect(invoke.mock.calls.length).toBe(asked);
    await written(historyStore.STORAGE_KEY);
    await flush();
    expect(screen.getByRole("alert").textContent).toBe(STORAGE_FULL_TEXT);
  });

  it.each([
    ["no answer", () => Promise.resolve(null)],
    [
      "a refusal",
      () => Promise.reject(new Error("Command storage_status not found")),
    ],
    ["an odd answer", () => Promise.resolve({ full: "yes" })],
  ])("shows nothing after %s", async (_name, answer) => {
    invoke.mockImplementation(answer);
    render(<StorageFullBanner />);
    await flush();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("keeps an exercise's end from claiming the history has it", async () => {
    invoke.mockResolvedValue({ full: true });
    render(
      <CompletedScreen
        emoji="👀"
        title="Bravo"
        lines={[]}
        source="manual"
        recorded
        onFinish={() => {}}
      />,
    );
    await flush();
    expect(screen.queryByText(/a été enregistré/)).toBeNull();
    expect(
      screen.getByText(
        "Cet exercice n'a pas pu être enregistré dans votre historique",
      ),
    ).toBeTruthy();
  });
});

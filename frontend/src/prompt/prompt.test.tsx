import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MoodPrompt } from ".";

const calls: string[] = [];
const invoke = vi.fn(async (name: string, args?: unknown) => {
  calls.push(`invoke ${name} ${JSON.stringify(args ?? null)}`);
  return null;
});
const emit = vi.fn(async (name: string, payload: unknown) => {
  calls.push(`emit ${name} ${JSON.stringify(payload)}`);
});
const close = vi.fn(async () => void calls.push("close window"));
vi.mock("../shell-api/core", async (original) => ({
  ...(await original<typeof import("../shell-api/core")>()),
  invoke: (name: string, args?: unknown) => invoke(name, args),
  emit: (name: string, payload: unknown) => emit(name, payload),
}));
vi.mock("../shell-api/window", () => ({
  getCurrentWindow: () => ({ label: "ambra-prompt", close }),
}));

const onClose = vi.fn(() => void calls.push("onClose"));
const history = () =>
  JSON.parse(localStorage.getItem("ambra-warden-history") ?? "[]");

beforeEach(() => {
  vi.useFakeTimers();
  calls.length = 0;
  vi.clearAllMocks();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

const renderPrompt = () =>
  render(<MoodPrompt open onClose={onClose} noOverlay />);
const click = (name: string) =>
  act(async () => fireEvent.click(screen.getByRole("button", { name })));

describe("MoodPrompt", () => {
  it("answers ignore once, 30 seconds after mounting", async () => {
    renderPrompt();
    expect(screen.getByText("30s")).toBeInTheDocument();
    await act(async () => vi.advanceTimersByTime(29_000));
    expect(screen.getByText("1s")).toBeInTheDocument();
    expect(invoke).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1000));
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(calls).toEqual([
      'invoke record_checkin {"status":"ignore"}',
      "close window",
    ]);
    expect(history()).toEqual([]);
  });

  it.each(["Ignorer", "Fermer"])(
    "%s records the ignore answer and closes",
    async (name) => {
      renderPrompt();
      await click(name);
      expect(calls).toEqual([
        'invoke record_checkin {"status":"ignore"}',
        "close window",
      ]);
    },
  );

  it("Escape closes with nothing recorded", async () => {
    renderPrompt();
    await act(async () => fireEvent.keyDown(window, { key: "Escape" }));
    expect(calls).toEqual(["onClose"]);
    expect(history()).toEqual([]);
  });

  it("'Je me sens bien' leaves the check-in and the closing to the native side", async () => {
    renderPrompt();
    await click("Je me sens bien");
    expect(calls).toEqual(['invoke record_checkin {"status":"bien"}']);
    expect(emit).not.toHaveBeenCalled();
    expect(history()).toEqual([]);
  });

  it.each([
    ["Yeux fatigués", "launch_eyes_exercise"],
    ["Stressé·e", "launch_breathing_exercise"],
    ["Tensions corporelles", "launch_mobility_exercise"],
  ])("%s invokes %s and leaves the closing to it", async (name, command) => {
    renderPrompt();
    await click(name);
    expect(calls).toEqual([`invoke ${command} null`]);
    expect(history()).toEqual([]);
  });

  it.each([
    ["⏰ 5 min", 5],
    ["⏰ 10 min", 10],
  ])(
    "%s sends the command, then stores the snooze in the same task",
    async (name, minutes) => {
      let storedInTask = -1;
      invoke.mockImplementationOnce(async (cmd: string, args?: unknown) => {
        // Sent before the entry is written (the window closes meanwhile), and the entry is
        // there before anything else can run.
        calls.push(
          `invoke ${cmd} ${JSON.stringify(args)} with ${history().length} entry`,
        );
        queueMicrotask(() => (storedInTask = history().length));
        return null;
      });
      renderPrompt();
      await click(name);
      expect(calls).toEqual([
        `invoke snooze_prompt {"minutes":${minutes}} with 0 entry`,
        "close window",
      ]);
      expect(storedInTask).toBe(1);
      expect(history()[0]).toMatchObject({
        type: "wellbeing-snoozed",
        snoozeMinutes: minutes,
      });
    },
  );

  it("a failed snooze keeps its entry and still closes", async () => {
    invoke.mockRejectedValueOnce("main window gone");
    renderPrompt();
    await click("⏰ 10 min");
    expect(console.error).toHaveBeenCalledWith(
      "[AmbraWarden] Erreur snooze:",
      "main window gone",
    );
    expect(calls).toEqual(["onClose"]);
    expect(history()).toHaveLength(1);
  });

  it("a snooze the full storage refuses still snoozes", async () => {
    const setItem = vi
      .spyOn(Storage.prototype, "setItem")
      .mockImplementation(() => {
        throw new DOMException("full", "QuotaExceededError");
      });
    renderPrompt();
    await click("⏰ 5 min");
    setItem.mockRestore();
    expect(calls).toEqual([
      'invoke snooze_prompt {"minutes":5}',
      "close window",
    ]);
    expect(history()).toHaveLength(0);
  });

  it("a refused answer leaves the prompt open and counting", async () => {
    invoke.mockRejectedValueOnce("not allowed");
    renderPrompt();
    await click("Je me sens bien");
    expect(onClose).not.toHaveBeenCalled();
    expect(console.error).toHaveBeenCalledWith(
      "[AmbraWarden] Erreur lors de l'exécution de la commande:",
      "not allowed",
    );
    await act(async () => vi.advanceTimersByTime(30_000));
    expect(invoke).toHaveBeenCalledWith("record_checkin", { status: "ignore" });
  });

  describe("takes one answer", () => {
    // Each answer held pending, as a slow native side would; the second gesture comes meanwhile.
    const hold = () => {
      const pending = new Promise<null>(() => {});
      invoke.mockImplementation(async (name: string, args?: unknown) => {
        calls.push(`invoke ${name} ${JSON.stringify(args ?? null)}`);
        return pending;
      });
      emit.mockImplementation(async (name: string, payload: unknown) => {
        calls.push(`emit ${name} ${JSON.stringify(payload)}`);
        return pending as unknown as undefined;
      });
    };
    afterEach(() => {
      invoke.mockReset();
      emit.mockReset();
    });

    it.each([
      [
        ["Je me sens bien", "Je me sens bien"],
        'invoke record_checkin {"status":"bien"}',
      ],
      [
        ["Je me sens bien", "Ignorer"],
        'invoke record_checkin {"status":"bien"}',
      ],
      [["Yeux fatigués", "Stressé·e"], "invoke launch_eyes_exercise null"],
      [["⏰ 5 min", "⏰ 10 min"], 'invoke snooze_prompt {"minutes":5}'],
      [["Ignorer", "Fermer"], 'invoke record_checkin {"status":"ignore"}'],
    ])("%j sends only the first", async (names, first) => {
      hold();
      renderPrompt();
      for (const name of names) await click(name);
      expect(calls).toEqual([first]);
    });

    it("a click at 29.5 s is not followed by the timeout's ignore", async () => {
      hold();
      renderPrompt();
      await act(async () => vi.advanceTimersByTime(29_500));
      await click("Je me sens bien");
      await act(async () => vi.advanceTimersByTime(5_000));
      expect(calls).toEqual(['invoke record_checkin {"status":"bien"}']);
    });
  });

  describe("keys the user did not aim at the prompt", () => {
    // user-event waits on real timers; the prompt's 30 s do not run out within these tests.
    beforeEach(() => vi.useRealTimers());
    const typist = () => userEvent.setup();

    it.each(["{Enter}", " ", "{Enter}{Enter} {Enter}"])(
      "%j on the opened prompt answers nothing",
      async (keys) => {
        renderPrompt();
        await typist().keyboard(keys);
        expect(document.activeElement?.closest("button")).toBeNull();
        expect(calls).toEqual([]);
        expect(history()).toEqual([]);
      },
    );

    it("Tab moves the focus to the controls; Enter then answers", async () => {
      renderPrompt();
      const u = typist();
      await u.tab();
      expect(document.activeElement).toBe(
        screen.getByRole("button", { name: "Fermer" }),
      );
      await u.tab();
      expect(document.activeElement).toBe(
        screen.getByRole("button", { name: /Je me sens bien/ }),
      );
      await u.keyboard("{Enter}");
      expect(calls).toEqual(['invoke record_checkin {"status":"bien"}']);
    });
  });
});

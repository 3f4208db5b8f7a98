import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShellInternals } from "../shell-api";
import { MoodPrompt } from ".";

// The native side as the program has it: an answer's command closes the prompt window, and with
// it this page, before its answer could come back; a refused command answers with its error.
// `calls` is the wire: every request the page sends, in order, and what the native side did.
const ANSWER_COMMANDS = new Set([
  "record_checkin",
  "snooze_prompt",
  "launch_eyes_exercise",
  "launch_breathing_exercise",
  "launch_mobility_exercise",
]);
const calls: string[] = [];
const refusals = new Map<string, unknown>();
// A native side slow to run the command: nothing closes the window yet.
let slow = false;
let onRequest: (() => void) | undefined;

function installShell() {
  const fake: ShellInternals = {
    metadata: {
      currentWindow: { label: "ambra-prompt" },
      currentWebview: { label: "ambra-prompt" },
    },
    invoke: (cmd: string, args: Record<string, unknown>) => {
      calls.push(`${cmd} ${JSON.stringify(args)}`);
      onRequest?.();
      if (refusals.has(cmd)) {
        const refusal = refusals.get(cmd);
        refusals.delete(cmd);
        return Promise.reject(refusal);
      }
      if (!ANSWER_COMMANDS.has(cmd)) return Promise.resolve(null);
      if (!slow) calls.push("prompt closed by the command");
      return new Promise<unknown>(() => {});
    },
    transformCallback: () => 1,
    unregisterCallback: () => {},
  };
  window.__BRELMORA_INTERNALS__ = fake;
}

const CLOSED = "prompt closed by the command";
const onClose = vi.fn(() => void calls.push("onClose"));
const history = () =>
  JSON.parse(localStorage.getItem("ambra-warden-history") ?? "[]");

beforeEach(() => {
  vi.useFakeTimers();
  calls.length = 0;
  refusals.clear();
  slow = false;
  onRequest = undefined;
  vi.clearAllMocks();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  installShell();
});
afterEach(() => {
  vi.useRealTimers();
  delete window.__BRELMORA_INTERNALS__;
});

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
    expect(calls).toEqual([]);
    await act(async () => vi.advanceTimersByTime(1000));
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(calls).toEqual(['record_checkin {"status":"ignore"}', CLOSED]);
    expect(history()).toEqual([]);
  });

  // Each answer is its command alone: the command closes the window, the page writes no check-in
  // and sends nothing after it.
  it.each([
    ["Ignorer", 'record_checkin {"status":"ignore"}'],
    ["Fermer", 'record_checkin {"status":"ignore"}'],
    ["Je me sens bien", 'record_checkin {"status":"bien"}'],
    ["Yeux fatigués", "launch_eyes_exercise {}"],
    ["Stressé·e", "launch_breathing_exercise {}"],
    ["Tensions corporelles", "launch_mobility_exercise {}"],
  ])("%s sends %s, which closes the prompt", async (name, request) => {
    renderPrompt();
    await click(name);
    await act(async () => vi.advanceTimersByTime(30_000));
    expect(calls).toEqual([request, CLOSED]);
    expect(history()).toEqual([]);
  });

  it("Escape closes with nothing sent or recorded", async () => {
    renderPrompt();
    await act(async () => fireEvent.keyDown(window, { key: "Escape" }));
    expect(calls).toEqual(["onClose"]);
    expect(history()).toEqual([]);
  });

  it.each([
    ["⏰ 5 min", 5],
    ["⏰ 10 min", 10],
  ])(
    "%s sends the command, then stores the snooze in the same task",
    async (name, minutes) => {
      // Sent before the entry is written (the window closes meanwhile), and the entry is there
      // before anything else can run.
      let storedInTask = -1;
      onRequest = () => {
        calls.push(`with ${history().length} entry`);
        queueMicrotask(() => (storedInTask = history().length));
      };
      renderPrompt();
      await click(name);
      expect(calls).toEqual([
        `snooze_prompt {"minutes":${minutes}}`,
        "with 0 entry",
        CLOSED,
      ]);
      expect(storedInTask).toBe(1);
      expect(history()).toEqual([
        expect.objectContaining({
          type: "wellbeing-snoozed",
          snoozeMinutes: minutes,
        }),
      ]);
    },
  );

  it.each([
    ["⏰ 10 min", "snooze_prompt", 'snooze_prompt {"minutes":10}', 1],
    ["Ignorer", "record_checkin", 'record_checkin {"status":"ignore"}', 0],
  ])(
    "a refused %s closes the prompt from the page, its entries kept",
    async (name, command, request, entries) => {
      refusals.set(command, "main window gone");
      renderPrompt();
      await click(name);
      expect(calls).toEqual([request, "onClose"]);
      expect(history()).toHaveLength(entries);
    },
  );

  it("logs a refused snooze", async () => {
    refusals.set("snooze_prompt", "main window gone");
    renderPrompt();
    await click("⏰ 10 min");
    expect(console.error).toHaveBeenCalledWith(
      "[AmbraWarden] Erreur snooze:",
      "main window gone",
    );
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
    expect(calls).toEqual(['snooze_prompt {"minutes":5}', CLOSED]);
    expect(history()).toHaveLength(0);
  });

  it.each([
    ["Je me sens bien", "record_checkin"],
    ["Yeux fatigués", "launch_eyes_exercise"],
  ])(
    "a refused %s leaves the prompt open and counting",
    async (name, command) => {
      refusals.set(command, "not allowed");
      renderPrompt();
      await click(name);
      expect(onClose).not.toHaveBeenCalled();
      expect(console.error).toHaveBeenCalledWith(
        "[AmbraWarden] Erreur lors de l'exécution de la commande:",
        "not allowed",
      );
      await act(async () => vi.advanceTimersByTime(30_000));
      expect(calls.slice(1)).toEqual([
        'record_checkin {"status":"ignore"}',
        CLOSED,
      ]);
    },
  );

  describe("takes one answer", () => {
    // The command not run yet, as on a busy native side; the second gesture comes meanwhile.
    beforeEach(() => (slow = true));

    it.each([
      [
        ["Je me sens bien", "Je me sens bien"],
        'record_checkin {"status":"bien"}',
      ],
      [["Je me sens bien", "Ignorer"], 'record_checkin {"status":"bien"}'],
      [["Yeux fatigués", "Stressé·e"], "launch_eyes_exercise {}"],
      [["⏰ 5 min", "⏰ 10 min"], 'snooze_prompt {"minutes":5}'],
      [["Ignorer", "Fermer"], 'record_checkin {"status":"ignore"}'],
    ])("%j sends only the first", async (names, first) => {
      renderPrompt();
      for (const name of names) await click(name);
      expect(calls).toEqual([first]);
    });

    it("a click at 29.5 s is not followed by the timeout's ignore", async () => {
      renderPrompt();
      await act(async () => vi.advanceTimersByTime(29_500));
      await click("Je me sens bien");
      await act(async () => vi.advanceTimersByTime(5_000));
      expect(calls).toEqual(['record_checkin {"status":"bien"}']);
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
      expect(calls).toEqual(['record_checkin {"status":"bien"}', CLOSED]);
    });
  });
});

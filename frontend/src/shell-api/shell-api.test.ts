import { afterEach, describe, expect, it, vi } from "vitest";
import {
  emit,
  getCurrentWindow,
  invoke,
  launchBreathingExercise,
  launchEyesExercise,
  launchMobilityExercise,
  listen,
  MISSING_INTERNALS,
  onRecordCheckin,
  onSnoozeTimer,
  onStartExercise,
  recordCheckin,
  sendTestNotification,
  showMain,
  showPromptWindow,
  showToast,
  snoozePrompt,
  storageStatus,
} from ".";
import type { ShellInternals } from ".";

type Callback = (message: unknown) => void;

function installFake(label = "main") {
  const callbacks = new Map<number, Callback>();
  let next = 1;
  const calls: Array<[string, Record<string, unknown>]> = [];
  const answers: Record<string, unknown> = { "plugin:event|listen": 42 };
  const fake: ShellInternals = {
    metadata: { currentWindow: { label }, currentWebview: { label } },
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown>) => {
      calls.push([cmd, args]);
      if (cmd === "fail") throw "refused";
      return answers[cmd] ?? null;
    }),
    transformCallback: vi.fn((fn: Callback) => {
      const id = next++;
      callbacks.set(id, fn);
      return id;
    }),
    unregisterCallback: vi.fn((id: number) => void callbacks.delete(id)),
  };
  window.__BRELMORA_INTERNALS__ = fake;
  return { fake, calls, callbacks };
}

afterEach(() => {
  delete window.__BRELMORA_INTERNALS__;
});

describe("page API", () => {
  it("invokes with empty arguments by default and passes answers and rejections on", async () => {
    const { calls } = installFake();
    await expect(invoke("show_main_window")).resolves.toBeNull();
    await expect(invoke("fail", { a: 1 })).rejects.toBe("refused");
    expect(calls).toEqual([
      ["show_main_window", {}],
      ["fail", { a: 1 }],
    ]);
  });

  it("listens, delivers events and unlistens once", async () => {
    const { fake, calls, callbacks } = installFake();
    const handler = vi.fn();
    const unlisten = await listen("start-eyes-exercise", handler);
    const [, listenArgs] = calls[0];
    expect(calls[0][0]).toBe("plugin:event|listen");
    expect(listenArgs).toEqual({
      event: "start-eyes-exercise",
      target: { kind: "Any" },
      handler: expect.any(Number),
    });
    const event = { event: "start-eyes-exercise", id: 42, payload: null };
    callbacks.get(listenArgs.handler as number)!(event);
    expect(handler).toHaveBeenCalledWith(event);

    unlisten();
    unlisten();
    expect(fake.unregisterCallback).toHaveBeenCalledTimes(1);
    expect(callbacks.size).toBe(0);
    expect(calls.slice(1)).toEqual([
      ["plugin:event|unlisten", { event: "start-eyes-exercise", eventId: 42 }],
    ]);
  });

  it("frees the callback when the listen request is refused", async () => {
    const { fake, callbacks } = installFake();
    vi.mocked(fake.invoke).mockRejectedValueOnce("bad event name");
    await expect(listen("bad name", () => {})).rejects.toBe("bad event name");
    expect(callbacks.size).toBe(0);
  });

  it("emits events and closes the current window by its label", async () => {
    const { calls } = installFake("ambra-prompt");
    await emit("record-checkin", { mood: "bien" });
    const current = getCurrentWindow();
    expect(current.label).toBe("ambra-prompt");
    await current.close();
    expect(calls).toEqual([
      [
        "plugin:event|emit",
        { event: "record-checkin", payload: { mood: "bien" } },
      ],
      ["plugin:window|close", { label: "ambra-prompt" }],
    ]);
  });

  it("rejects clearly outside the window shell", async () => {
    await expect(invoke("show_main_window")).rejects.toThrow(MISSING_INTERNALS);
    await expect(listen("x", () => {})).rejects.toThrow(MISSING_INTERNALS);
    await expect(emit("x")).rejects.toThrow(MISSING_INTERNALS);
    const current = getCurrentWindow();
    expect(current.label).toBe("");
    await expect(current.close()).rejects.toThrow(MISSING_INTERNALS);
  });
});

// The names and arguments are the native side's: these rows are the wire.
describe("the native commands", () => {
  it.each([
    ["showMain", () => showMain(), "show_main", {}],
    ["showToast", () => showToast(), "show_toast", {}],
    ["showPromptWindow", () => showPromptWindow(), "show_prompt_window", {}],
    [
      "sendTestNotification",
      () => sendTestNotification(),
      "send_test_notification",
      {},
    ],
    [
      "launchEyesExercise",
      () => launchEyesExercise(),
      "launch_eyes_exercise",
      {},
    ],
    [
      "launchBreathingExercise",
      () => launchBreathingExercise(),
      "launch_breathing_exercise",
      {},
    ],
    [
      "launchMobilityExercise",
      () => launchMobilityExercise(),
      "launch_mobility_exercise",
      {},
    ],
    ["snoozePrompt", () => snoozePrompt(10), "snooze_prompt", { minutes: 10 }],
    [
      "recordCheckin",
      () => recordCheckin("ignore"),
      "record_checkin",
      { status: "ignore" },
    ],
    ["storageStatus", () => storageStatus(), "storage_status", {}],
  ] as const)("%s sends %s", async (_name, send, command, args) => {
    const { calls } = installFake();
    await send();
    expect(calls).toEqual([[command, args]]);
  });

  it.each([
    [{ full: true }, { full: true }],
    [{ full: false, other: 1 }, { full: false }],
    [null, null],
    [{ full: "yes" }, null],
    ["full", null],
    [[true], null],
  ])("storage status %j reads as %j", async (answer, read) => {
    const { fake } = installFake();
    vi.mocked(fake.invoke).mockResolvedValueOnce(answer);
    await expect(storageStatus()).resolves.toEqual(read);
  });
});

describe("the native events", () => {
  const deliver = async (
    subscribe: (handler: (value: unknown) => void) => Promise<unknown>,
    payload: unknown,
  ) => {
    const { calls, callbacks } = installFake();
    const handler = vi.fn();
    await subscribe(handler);
    const [command, args] = calls[0];
    expect(command).toBe("plugin:event|listen");
    const event = { event: args.event, id: 42, payload };
    callbacks.get(args.handler as number)!(event);
    return { name: args.event, handler, event };
  };

  it.each([
    ["eyes", "start-eyes-exercise"],
    ["breathing", "start-breathing-exercise"],
    ["mobility", "start-mobility-exercise"],
  ] as const)("the %s exercise listens to %s", async (kind, name) => {
    const got = await deliver((h) => onStartExercise(kind, h), null);
    expect(got.name).toBe(name);
    expect(got.handler).toHaveBeenCalledWith(undefined, got.event);
  });

  it.each([
    ["bien", "bien"],
    ["", ""],
    [null, "null"],
    [3, "3"],
    [{ mood: "bien" }, '{"mood":"bien"}'],
  ])("record-checkin with %j hands the status %j", async (payload, status) => {
    const got = await deliver(onRecordCheckin, payload);
    expect(got.name).toBe("record-checkin");
    expect(got.handler).toHaveBeenCalledWith(status, got.event);
  });

  it.each([
    [5, 5],
    [0.5, 0.5],
    [0, null],
    [-5, null],
    [Infinity, null],
    ["5", null],
    [null, null],
  ])("snooze-timer with %j hands %j", async (payload, minutes) => {
    const got = await deliver(onSnoozeTimer, payload);
    expect(got.name).toBe("snooze-timer");
    expect(got.handler).toHaveBeenCalledWith(minutes, got.event);
  });
});

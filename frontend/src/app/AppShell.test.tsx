import { act, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthProvider, AuthService } from "../auth";
import { SettingsProvider } from "../settings";
import type { ShellInternals } from "../shell-api";
import { AppShell } from "./AppShell";

// Exercise dialogs and the tutorial stand in as plain markers of the props they get.
vi.mock("../exercises", () => {
  const dialog =
    (kind: string) =>
    ({
      open,
      source,
      onClose,
    }: {
      open: boolean;
      source: string;
      onClose: () => void;
    }) =>
      open ? (
        <button
          data-testid="exercise"
          onClick={onClose}
        >{`${kind} ${source}`}</button>
      ) : null;
  return {
    ExercisesPage: ({ onStartEyes }: { onStartEyes: () => void }) => (
      <button onClick={onStartEyes}>start eyes</button>
    ),
    EyesExercise: dialog("eyes"),
    BreathingExercise: dialog("breathing"),
    MobilityExercise: dialog("mobility"),
  };
});
vi.mock("../onboarding", async (original) => ({
  ...(await original<typeof import("../onboarding")>()),
  OnboardingTutorial: ({
    isVisible,
    onSkip,
  }: {
    isVisible: boolean;
    onSkip: () => void;
  }) => (isVisible ? <button onClick={onSkip}>Passer</button> : null),
}));
vi.mock("../history/page", () => ({ HistoryPage: () => null }));

const EVENTS = [
  "start-eyes-exercise",
  "start-breathing-exercise",
  "start-mobility-exercise",
  "record-checkin",
  "snooze-timer",
];

let handlers: Map<string, (event: unknown) => void>;
let callbacks: Map<number, (event: unknown) => void>;
let unlistened: string[];

function installShell() {
  handlers = new Map();
  callbacks = new Map();
  unlistened = [];
  let next = 1;
  const fake: ShellInternals = {
    metadata: {
      currentWindow: { label: "main" },
      currentWebview: { label: "main" },
    },
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown>) => {
      if (cmd === "plugin:event|listen") {
        handlers.set(
          args.event as string,
          callbacks.get(args.handler as number)!,
        );
        return EVENTS.indexOf(args.event as string) + 100;
      }
      if (cmd === "plugin:event|unlisten")
        unlistened.push(args.event as string);
      return null;
    }),
    transformCallback: (fn) => {
      callbacks.set(next, fn);
      return next++;
    },
    unregisterCallback: (id) => void callbacks.delete(id),
  };
  window.__BRELMORA_INTERNALS__ = fake;
}

const fire = (name: string, payload: unknown = null) =>
  act(() => handlers.get(name)!({ event: name, id: 1, payload }));

function renderShell(path = "/") {
  localStorage.setItem("ambra_warden_token", "t1");
  localStorage.setItem(
    "ambra_warden_user",
    JSON.stringify({ email: "ana@example.org" }),
  );
  localStorage.setItem("brelmora-onboarding-ana@example.org", "completed");
  const service = new AuthService();
  vi.spyOn(service, "verifyAccess").mockResolvedValue({
    success: true,
    user: { email: "x" },
  });
  const view = render(
    <MemoryRouter initialEntries={[path]}>
      <AuthProvider service={service}>
        <SettingsProvider>
          <AppShell />
        </SettingsProvider>
      </AuthProvider>
    </MemoryRouter>,
  );
  return view;
}

const countdown = () => screen.getByTestId("countdown").textContent;
const history = () =>
  JSON.parse(localStorage.getItem("ambra-warden-history") ?? "[]");

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2025-03-05T10:00:00"));
  vi.spyOn(console, "log").mockImplementation(() => {});
  installShell();
});
afterEach(() => {
  vi.useRealTimers();
  delete window.__BRELMORA_INTERNALS__;
});

describe("AppShell listeners", () => {
  it("listens to the five events and unlistens each on removal", async () => {
    const view = renderShell();
    await act(async () => {});
    expect([...handlers.keys()].sort()).toEqual([...EVENTS].sort());
    view.unmount();
    await act(async () => {});
    expect(unlistened.sort()).toEqual([...EVENTS].sort());
    expect(callbacks.size).toBe(0);
  });

  it("a check-in is recorded and restarts the full interval, even paused at zero", async () => {
    localStorage.setItem("brelmora-settings", JSON.stringify({ interval: 1 }));
    renderShell();
    await act(async () => {});
    act(() => vi.advanceTimersByTime(60_000));
    expect(countdown()).toBe("00:00");
    fire("record-checkin", "ignore");
    expect(history()[0]).toMatchObject({ type: "check-in", mood: "ignore" });
    expect(countdown()).toBe("01:00");
    act(() => vi.advanceTimersByTime(1000));
    expect(countdown()).toBe("00:59");
  });

  it("a check-in the full storage refuses still restarts the countdown", async () => {
    localStorage.setItem("brelmora-settings", JSON.stringify({ interval: 1 }));
    localStorage.setItem("ambra-warden-history", "[]");
    renderShell();
    await act(async () => {});
    act(() => vi.advanceTimersByTime(60_000));
    const setItem = vi
      .spyOn(Storage.prototype, "setItem")
      .mockImplementation(() => {
        throw new DOMException("full", "QuotaExceededError");
      });
    vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      fire("record-checkin", "bien");
    } finally {
      setItem.mockRestore();
    }
    expect(history()).toEqual([]);
    expect(countdown()).toBe("01:00");
    expect(screen.getByText("Actif")).toBeInTheDocument();
  });

  it("a snooze gives a snoozed countdown of that length, also when paused", async () => {
    renderShell();
    await act(async () => {});
    act(() => screen.getAllByRole("switch")[0].click());
    fire("snooze-timer", 10);
    expect(countdown()).toBe("10:00");
    expect(screen.getByText("⏱️ REPORTÉ")).toBeInTheDocument();
    expect(screen.getByText("Actif")).toBeInTheDocument();
  });

  it("exercise events switch the open dialog and mark it as from the prompt", async () => {
    renderShell();
    await act(async () => {});
    fire("start-eyes-exercise");
    expect(screen.getByTestId("exercise")).toHaveTextContent("eyes prompt");
    fire("start-mobility-exercise");
    expect(screen.getAllByTestId("exercise").map((e) => e.textContent)).toEqual(
      ["mobility prompt"],
    );
    act(() => screen.getByTestId("exercise").click());
    expect(screen.queryByTestId("exercise")).toBeNull();
    expect(countdown()).toBe("30:00");
  });

  it("a manual start after a prompt-started exercise is manual", async () => {
    renderShell("/exercises");
    await act(async () => {});
    fire("start-breathing-exercise");
    act(() => screen.getByTestId("exercise").click());
    act(() => screen.getByText("start eyes").click());
    expect(screen.getByTestId("exercise")).toHaveTextContent("eyes manual");
  });
});

describe("AppShell header", () => {
  it("shows the user's address and, without a flag, the tutorial", async () => {
    renderShell();
    localStorage.removeItem("brelmora-onboarding-ana@example.org");
    await act(async () => {});
    expect(screen.getByText("Connecté : ana@example.org")).toBeInTheDocument();
    expect(screen.getByText("Passer")).toBeInTheDocument();
  });

  it("the tutorial button clears the flag and shows the tutorial", async () => {
    renderShell();
    await act(async () => {});
    expect(screen.queryByText("Passer")).toBeNull();
    act(() => screen.getByTitle("Relancer le tutoriel").click());
    expect(
      localStorage.getItem("brelmora-onboarding-ana@example.org"),
    ).toBeNull();
    act(() => screen.getByText("Passer").click());
    expect(localStorage.getItem("brelmora-onboarding-ana@example.org")).toBe(
      "skipped",
    );
    expect(screen.queryByText("Passer")).toBeNull();
  });

  it("an exercise opened during the tutorial stands above it", async () => {
    renderShell();
    localStorage.removeItem("brelmora-onboarding-ana@example.org");
    await act(async () => {});
    await fire("start-mobility-exercise");
    const tutorial = screen.getByText("Passer");
    const exercise = screen.getByTestId("exercise");
    expect(
      tutorial.compareDocumentPosition(exercise) &
        Node.DOCUMENT_POSITION_FOLLOWING,
    ).toBeTruthy();
  });

  it("a tutorial outcome the full storage refuses still closes it for this run", async () => {
    renderShell();
    localStorage.removeItem("brelmora-onboarding-ana@example.org");
    await act(async () => {});
    const setItem = vi
      .spyOn(Storage.prototype, "setItem")
      .mockImplementation(() => {
        throw new DOMException("full", "QuotaExceededError");
      });
    vi.spyOn(console, "error").mockImplementation(() => {});
    act(() => screen.getByText("Passer").click());
    setItem.mockRestore();
    expect(screen.queryByText("Passer")).toBeNull();
    // Anything that draws the shell again leaves it closed.
    await fire("snooze-timer", 5);
    expect(screen.queryByText("Passer")).toBeNull();
    expect(
      localStorage.getItem("brelmora-onboarding-ana@example.org"),
    ).toBeNull();
  });
});

import { act, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { historyStore } from "../history";
import { SettingsProvider } from "../settings";
import { DashboardCard } from "./DashboardCard";
import { todaysEntries } from "./TodayActivity";
import { useBreakTimer } from "./useBreakTimer";

const invoke = vi.fn<(name: string) => Promise<unknown>>();
vi.mock("../shell-api/core", async (original) => ({
  ...(await original<typeof import("../shell-api/core")>()),
  invoke: (name: string) => invoke(name),
}));

let shellRenders = 0;
function Harness({
  onTimer,
}: {
  onTimer: (t: ReturnType<typeof useBreakTimer>) => void;
}) {
  const timer = useBreakTimer();
  shellRenders += 1;
  onTimer(timer);
  return <DashboardCard {...timer} />;
}

let timer: ReturnType<typeof useBreakTimer>;
function renderDashboard() {
  return render(
    <MemoryRouter>
      <SettingsProvider>
        <Harness onTimer={(t) => (timer = t)} />
      </SettingsProvider>
    </MemoryRouter>,
  );
}

const flush = () => act(async () => {});

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2025-03-05T10:00:00"));
  vi.spyOn(console, "log").mockImplementation(() => {});
  invoke.mockReset().mockResolvedValue(null);
});

afterEach(() => {
  vi.useRealTimers();
});

describe("DashboardCard", () => {
  it("shows the countdown, status and the configured interval during a snooze", () => {
    renderDashboard();
    expect(screen.getByTestId("countdown")).toHaveTextContent("30:00");
    expect(screen.getByText("Actif")).toBeInTheDocument();
    act(() => timer.snoozeTimer(5));
    expect(screen.getByTestId("countdown")).toHaveTextContent("05:00");
    expect(screen.getByText("🔄 Mode report actif")).toBeInTheDocument();
    expect(screen.getByText("⏱️ REPORTÉ")).toBeInTheDocument();
    expect(screen.getByText("(30 min)")).toBeInTheDocument();
  });

  it("resumed at zero: notification, then the prompt, paused again at 00:00", async () => {
    localStorage.setItem("brelmora-settings", JSON.stringify({ interval: 1 }));
    renderDashboard();
    act(() => vi.advanceTimersByTime(60_000));
    expect(invoke.mock.calls).toEqual([["show_prompt_window"]]);
    expect(screen.getByText("En pause")).toBeInTheDocument();

    invoke.mockClear();
    act(() => screen.getAllByRole("switch")[0].click());
    await flush();
    expect(invoke.mock.calls).toEqual([
      ["send_test_notification"],
      ["show_prompt_window"],
    ]);
    expect(console.log).toHaveBeenCalledWith(
      "[AmbraWarden] Notification et fenêtre prompt déclenchées avec succès",
    );
    expect(timer.paused).toBe(true);
    expect(screen.getByTestId("countdown")).toHaveTextContent("00:00");
  });

  it("a resume and a restart in one turn, as an answer of the prompt gives, open nothing", async () => {
    localStorage.setItem("brelmora-settings", JSON.stringify({ interval: 1 }));
    renderDashboard();
    act(() => vi.advanceTimersByTime(60_000));
    invoke.mockClear();
    act(() => {
      timer.setPaused(false);
      timer.resetTimer();
    });
    await flush();
    expect(invoke).not.toHaveBeenCalled();
    expect(timer.paused).toBe(false);
    expect(screen.getByTestId("countdown")).toHaveTextContent("01:00");
  });

  it("a refused notification opens no prompt", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem("brelmora-settings", JSON.stringify({ interval: 1 }));
    renderDashboard();
    act(() => vi.advanceTimersByTime(60_000));
    invoke.mockReset().mockRejectedValue("notifications off");
    act(() => timer.setPaused(false));
    await flush();
    expect(invoke.mock.calls).toEqual([["send_test_notification"]]);
    expect(error).toHaveBeenCalledWith(
      "[AmbraWarden] Erreur lors du déclenchement:",
      "notifications off",
    );
    expect(timer.paused).toBe(true);
  });

  it("started before the hours, reads Actif with a full interval when they begin", () => {
    vi.setSystemTime(new Date("2025-03-05T08:50:00"));
    renderDashboard();
    expect(screen.getByText("Hors horaires configurés")).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(10 * 60 * 1000));
    expect(screen.getByText("Actif")).toBeInTheDocument();
    expect(screen.getByTestId("countdown")).toHaveTextContent("30:00");
  });

  it("disables the pause switch outside the working hours", () => {
    vi.setSystemTime(new Date("2025-03-08T10:00:00")); // Saturday
    renderDashboard();
    expect(screen.getByText("Hors horaires configurés")).toBeInTheDocument();
    const toggle = screen.getByRole("switch");
    expect(toggle).toBeDisabled();
    expect(toggle).toHaveAttribute("title", "Hors horaires");
  });
});

describe("the countdown at each tick", () => {
  const countdown = () => screen.getByTestId("countdown");
  const bar = () => screen.getByRole("progressbar");
  const setVisibility = (state: DocumentVisibilityState) => {
    Object.defineProperty(document, "visibilityState", {
      configurable: true,
      get: () => state,
    });
    act(() => {
      document.dispatchEvent(new Event("visibilitychange"));
    });
  };

  afterEach(() => {
    Reflect.deleteProperty(document, "visibilityState");
    Reflect.deleteProperty(HTMLElement.prototype, "clientWidth");
  });

  it("re-renders the countdown and its bar, not the component holding the timer", () => {
    renderDashboard();
    const before = shellRenders;
    act(() => vi.advanceTimersByTime(3000));
    expect(countdown()).toHaveTextContent("29:57");
    // Whole percents only: 3 s of 30 min is still 0 %, 18 s is 1 %.
    expect(bar()).toHaveAttribute("aria-valuenow", "0");
    act(() => vi.advanceTimersByTime(15000));
    expect(bar()).toHaveAttribute("aria-valuenow", "1");
    expect(shellRenders).toBe(before);
  });

  it("writes each second's text into a new text node, never edits one in place", () => {
    renderDashboard();
    const first = countdown().firstChild;
    act(() => vi.advanceTimersByTime(1000));
    expect(countdown().childNodes).toHaveLength(1);
    expect(countdown().firstChild).not.toBe(first);
    expect(first?.textContent).toBe("30:00");
    expect(countdown()).toHaveTextContent("29:59");
  });

  it("a hidden page draws nothing, shows the true remainder again and still expires", () => {
    localStorage.setItem("brelmora-settings", JSON.stringify({ interval: 1 }));
    renderDashboard();
    setVisibility("hidden");
    act(() => vi.advanceTimersByTime(20_000));
    expect(countdown()).toHaveTextContent("01:00");
    setVisibility("visible");
    expect(countdown()).toHaveTextContent("00:40");

    setVisibility("hidden");
    act(() => vi.advanceTimersByTime(40_000));
    expect(invoke.mock.calls).toEqual([["show_prompt_window"]]);
    expect(screen.getByText("En pause")).toBeInTheDocument();
    expect(countdown()).toHaveTextContent("00:00");
  });

  it("while hidden, one timer waits for the deadline instead of a tick each second", () => {
    localStorage.setItem("brelmora-settings", JSON.stringify({ interval: 3 }));
    renderDashboard();
    act(() => vi.advanceTimersByTime(10_000));
    setVisibility("hidden");
    const waits: number[] = [];
    while (invoke.mock.calls.length === 0 && waits.length < 10) {
      const before = Date.now();
      act(() => vi.advanceTimersToNextTimer());
      waits.push(Date.now() - before);
    }
    // The wait is cut at 30 s (timers stand still while the machine sleeps).
    expect(waits).toEqual([30_000, 30_000, 30_000, 30_000, 30_000, 20_000]);
    expect(invoke.mock.calls).toEqual([["show_prompt_window"]]);
    expect(countdown()).toHaveTextContent("00:00");
  });

  it("shown again, the page shows the true remainder at once and ticks from there", () => {
    renderDashboard();
    setVisibility("hidden");
    act(() => vi.advanceTimersByTime(12_500));
    setVisibility("visible");
    expect(countdown()).toHaveTextContent("29:48");
    act(() => vi.advanceTimersByTime(1000));
    expect(countdown()).toHaveTextContent("29:47");
  });

  it.each([
    ["an hour", 60 * 60 * 1000],
    ["past the countdown's start", 10 * 1000],
    ["a few seconds", 3 * 1000],
  ])("a clock set back %s goes on from the remainder shown", (_, back) => {
    renderDashboard();
    act(() => vi.advanceTimersByTime(5000));
    expect(countdown()).toHaveTextContent("29:55");
    vi.setSystemTime(Date.now() - back);
    act(() => vi.advanceTimersByTime(1000));
    expect(countdown()).toHaveTextContent("29:55");
    act(() => vi.advanceTimersByTime(1000));
    expect(countdown()).toHaveTextContent("29:54");
    act(() => vi.advanceTimersByTime(60_000));
    expect(countdown()).toHaveTextContent("28:54");
  });

  // A 700-pixel track: 30 minutes move the fill 0.39 px a second, one minute 11.7 px.
  it.each([
    ["30 min, a tick", 30, 1000, false],
    ["30 min, ten ticks", 30, 10_000, false],
    ["1 min, a tick", 1, 1000, true],
  ])(
    "%s: the fill animates only steps above a pixel",
    (_, interval, ms, animated) => {
      Object.defineProperty(HTMLElement.prototype, "clientWidth", {
        configurable: true,
        get: () => 700,
      });
      localStorage.setItem("brelmora-settings", JSON.stringify({ interval }));
      renderDashboard();
      act(() => vi.advanceTimersByTime(ms - 1000));
      act(() => vi.advanceTimersByTime(1000));
      const seconds = ms / 1000;
      const width = Math.round((seconds / (interval * 60)) * 700);
      expect(bar().style.width).toBe(`${width}px`);
      expect(bar().className.includes("transition-[width]")).toBe(animated);
    },
  );

  it("animates the fill back to empty when the countdown restarts", () => {
    Object.defineProperty(HTMLElement.prototype, "clientWidth", {
      configurable: true,
      get: () => 700,
    });
    renderDashboard();
    act(() => vi.advanceTimersByTime(600_000));
    expect(bar().style.width).toBe("233px");
    act(() => timer.resetTimer());
    expect(bar().style.width).toBe("0px");
    expect(bar().className).toContain("transition-[width]");
  });
});

describe("TodayActivity", () => {
  it("shows the empty state and no summary without entries today", () => {
    localStorage.setItem(
      "ambra-warden-history",
      JSON.stringify([
        {
          id: "1",
          timestamp: "2025-03-04T10:00:00.000Z",
          type: "check-in",
          mood: "bien",
        },
      ]),
    );
    renderDashboard();
    expect(screen.getByText("Aucune activité aujourd'hui")).toBeInTheDocument();
    expect(screen.queryByText("Résumé")).not.toBeInTheDocument();
  });

  it("lists a new entry at once and counts a prompt snooze in no tile", () => {
    renderDashboard();
    act(() => {
      historyStore.addCheckIn("bien");
      historyStore.addSnoozedWellbeing(5);
      historyStore.addCompletedExercise("eyes", "prompt");
    });
    expect(
      screen.getByText("Instant bien-être : Je me sens bien !"),
    ).toBeInTheDocument();
    expect(
      screen.getByText("Instant bien-être reporté de 5 min"),
    ).toBeInTheDocument();
    const tile = (label: string) => screen.getByText(label).nextElementSibling;
    expect(tile("Instants bien-être")).toHaveTextContent("2");
    expect(tile("Terminés")).toHaveTextContent("1");
    expect(tile("Annulés/Reportés")).toHaveTextContent("0");
  });
});

describe("todaysEntries", () => {
  // Local times: the day is the user's, whatever the stored offset.
  const at = new Date("2025-03-05T10:00:00").getTime();
  const stamp = (local: string) => new Date(local).toISOString();
  it.each([
    ["the day's first instant", stamp("2025-03-05T00:00:00"), true],
    ["its last millisecond", stamp("2025-03-05T23:59:59.999"), true],
    ["the next midnight", stamp("2025-03-06T00:00:00"), false],
    [
      "the day before's last millisecond",
      stamp("2025-03-04T23:59:59.999"),
      false,
    ],
    ["another written form of today", "2025-03-05T12:00:00", true],
    ["an unreadable text", "hier", false],
    ["a number", 1741168800000, false],
    ["nothing", undefined, false],
  ])("%s is today: %s", (_name, timestamp, today) => {
    const entry = { id: "1", type: "check-in", mood: "bien", timestamp };
    expect(todaysEntries([entry], at)).toEqual(today ? [entry] : []);
  });

  it("puts the newest first whatever the stored order", () => {
    const entry = (local: string) => ({ id: local, timestamp: stamp(local) });
    const [early, late] = [
      entry("2025-03-05T08:00:00"),
      entry("2025-03-05T09:00:00"),
    ];
    expect(todaysEntries([early, late], at)).toEqual([late, early]);
  });
});

describe("TodayActivity follows what it does not write itself", () => {
  const KEY = "ambra-warden-history";
  const entry = (timestamp: string, minutes: number) => ({
    id: timestamp,
    timestamp: new Date(timestamp).toISOString(),
    type: "wellbeing-snoozed",
    snoozeMinutes: minutes,
  });

  it("shows what another window stored, when the engine tells of it", () => {
    renderDashboard();
    expect(screen.getByText("Aucune activité aujourd'hui")).toBeInTheDocument();
    // The prompt window's snooze: the write is its own, the event is the engine's.
    const text = JSON.stringify([entry("2025-03-05T10:00:00", 10)]);
    localStorage.setItem(KEY, text);
    act(() =>
      window.dispatchEvent(
        new StorageEvent("storage", {
          key: KEY,
          newValue: text,
          storageArea: localStorage,
        }),
      ),
    );
    expect(
      screen.getByText("Instant bien-être reporté de 10 min"),
    ).toBeInTheDocument();
    // Another window's storage cleared: the list goes too.
    localStorage.clear();
    act(() =>
      window.dispatchEvent(
        new StorageEvent("storage", { key: null, storageArea: localStorage }),
      ),
    );
    expect(screen.getByText("Aucune activité aujourd'hui")).toBeInTheDocument();
  });

  it("drops yesterday's entries at midnight and lists the new day's", () => {
    vi.setSystemTime(new Date("2025-03-05T23:58:30"));
    localStorage.setItem(
      KEY,
      JSON.stringify([entry("2025-03-05T23:50:00", 5)]),
    );
    renderDashboard();
    expect(
      screen.getByText("Instant bien-être reporté de 5 min"),
    ).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(60_000));
    expect(screen.queryByText("Aucune activité aujourd'hui")).toBeNull();
    act(() => vi.advanceTimersByTime(31_000)); // 00:00:01
    expect(screen.getByText("Aucune activité aujourd'hui")).toBeInTheDocument();
    expect(screen.queryByText("Résumé")).toBeNull();
  });

  it("sees a day gone by while its timers stood still, within a minute", () => {
    vi.setSystemTime(new Date("2025-03-05T22:00:00"));
    localStorage.setItem(
      KEY,
      JSON.stringify([entry("2025-03-05T21:00:00", 5)]),
    );
    renderDashboard();
    // A night of sleep: the clock moves on, the page's timers do not.
    vi.setSystemTime(new Date("2025-03-06T07:00:00"));
    act(() => vi.advanceTimersByTime(60_000));
    expect(screen.getByText("Aucune activité aujourd'hui")).toBeInTheDocument();
  });
});

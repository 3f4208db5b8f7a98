import { act, fireEvent, render, screen, within } from "@testing-library/react";
import {
  type MockInstance,
  afterEach,
  beforeEach,
  describe,
  expect,
  it,
  vi,
} from "vitest";
import { historyStore } from "..";
import { formatDayHeading } from "./compute";
import { HistoryPage } from "./HistoryPage";

const NOW = new Date(2025, 2, 12, 15, 0);
const HOUR = 3_600_000;

function store(entries: unknown[]) {
  localStorage.setItem(historyStore.STORAGE_KEY, JSON.stringify(entries));
}
const iso = (ms: number) => new Date(ms).toISOString();
const checkIn = (ms: number, mood = "bien") => ({
  id: String(ms),
  timestamp: iso(ms),
  type: "check-in",
  mood,
});

let log: MockInstance<typeof console.log>;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  log = vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
});

const periodButton = (label: string) =>
  screen.getByRole("button", { name: label });
const statValue = (title: string) =>
  screen.getByText(title).nextElementSibling?.textContent;
const lineValue = (label: string) =>
  screen.getByText(label).closest("div")?.lastElementChild?.textContent;
const emptyState = () => screen.queryByText("Aucun historique pour le moment");

describe("HistoryPage", () => {
  it("shows only the empty state and the reset button without a stored history", () => {
    render(<HistoryPage />);
    expect(emptyState()).toBeInTheDocument();
    expect(
      screen.getByText(
        "Les instants bien-être et exercices effectués apparaîtront ici",
      ),
    ).toBeInTheDocument();
    expect(
      screen.queryByText("Total instants bien-être"),
    ).not.toBeInTheDocument();
    expect(
      screen.getByRole("button", { name: "Réinitialiser l'historique" }),
    ).toBeInTheDocument();
  });

  it("keeps working with an entry whose timestamp does not parse", () => {
    store([
      checkIn(NOW.getTime() - HOUR),
      { ...checkIn(0), timestamp: "hier" },
      42,
    ]);
    render(<HistoryPage />);
    expect(statValue("Total instants bien-être")).toBe("1");
    fireEvent.click(periodButton("Tout"));
    expect(statValue("Total instants bien-être")).toBe("2");
    expect(screen.getByText("12 mars 2025")).toBeInTheDocument();
    expect(screen.getByText("Date inconnue")).toBeInTheDocument();
    expect(lineValue("Période observée")).toBe("1 jour");
  });

  it("shows the statistics of the chosen period and its day groups, newest first", () => {
    const t = NOW.getTime();
    store([
      checkIn(t - HOUR),
      {
        id: "2",
        timestamp: iso(t - 2 * HOUR),
        type: "exercise-completed",
        exerciseKind: "breathing",
        source: "prompt",
      },
      checkIn(t - 30 * HOUR, "ignore"),
    ]);
    render(<HistoryPage />);
    fireEvent.click(periodButton("7 derniers jours"));
    expect(periodButton("7 derniers jours")).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    expect(statValue("Total instants bien-être")).toBe("3");
    expect(statValue("Exercices terminés")).toBe("1");
    expect(lineValue("Moments d'écoute par jour")).toBe("0.4");
    expect(lineValue("Exercices réalisés")).toBe("100%");
    expect(lineValue("Période observée")).toBe("7 jours");
    expect(
      screen.getByText("Total des réponses aux instant bien-être : 3"),
    ).toBeInTheDocument();
    const headings = screen
      .getAllByRole("heading", { level: 3 })
      .map((h) => h.textContent);
    expect(headings.filter((h) => /mars/.test(h ?? ""))).toEqual([
      "12 mars 2025",
      "11 mars 2025",
    ]);
  });

  it("a picked date replaces the period, and clearing it leaves Aujourd'hui", () => {
    store([checkIn(new Date(2025, 2, 3, 10).getTime())]);
    render(<HistoryPage />);
    fireEvent.click(periodButton("7 derniers jours"));
    expect(emptyState()).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText("Date"), {
      target: { value: "2025-03-03" },
    });
    expect(emptyState()).not.toBeInTheDocument();
    for (const label of [
      "Aujourd'hui",
      "7 derniers jours",
      "30 derniers jours",
      "Tout",
    ]) {
      expect(periodButton(label)).toHaveAttribute("aria-pressed", "false");
    }
    fireEvent.click(screen.getByRole("button", { name: "❌" }));
    expect(periodButton("Aujourd'hui")).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByLabelText("Date")).toHaveValue("");
    expect(emptyState()).toBeInTheDocument();
  });

  it("computes its statistics only when the list, the period or the date changes", () => {
    store([checkIn(NOW.getTime() - HOUR)]);
    render(<HistoryPage />);
    const computations = () =>
      log.mock.calls.filter(
        (c) => c[0] === "[DEBUG] Stats de calculateDayStats:",
      ).length;
    const before = computations();
    fireEvent.click(
      screen.getByRole("button", { name: "Réinitialiser l'historique" }),
    );
    fireEvent.keyDown(window, { key: "Escape" });
    expect(computations()).toBe(before);
    fireEvent.click(periodButton("Tout"));
    expect(computations()).toBe(before + 1);
  });

  it.each([
    ["Annuler", false],
    ["Réinitialiser", true],
  ])("the reset dialog's %s button", (button, cleared) => {
    store([checkIn(NOW.getTime() - HOUR)]);
    render(<HistoryPage />);
    fireEvent.click(
      screen.getByRole("button", { name: "Réinitialiser l'historique" }),
    );
    const dialog = screen.getByRole("dialog");
    expect(
      within(dialog).getByText(
        "Êtes-vous sûr de vouloir effacer tout l'historique ? Cette action est irréversible.",
      ),
    ).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole("button", { name: button }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(localStorage.getItem(historyStore.STORAGE_KEY) === null).toBe(
      cleared,
    );
    expect(emptyState() !== null).toBe(cleared);
  });
});

describe("HistoryPage with a long history", () => {
  const DAY = 24 * HOUR;
  // Entries every 20 minutes back from an hour ago: 72 a day.
  const long = (count: number) =>
    Array.from({ length: count }, (_, i) =>
      checkIn(NOW.getTime() - HOUR - i * 20 * 60_000),
    );
  const computations = () =>
    log.mock.calls.filter((c) => c[0] === "[DEBUG] Stats de calculateDayStats:")
      .length;
  const rows = () => screen.queryAllByText(/^Instant bien-être :/);

  let parse: MockInstance<typeof JSON.parse>;
  beforeEach(() => {
    parse = vi.spyOn(JSON, "parse");
    // A 600 px window, headings 28 px high and entries 50 px: jsdom has no layout of its own.
    Object.defineProperty(HTMLElement.prototype, "offsetHeight", {
      configurable: true,
      get(this: HTMLElement) {
        return this.querySelector("h3") ? 28 : 50;
      },
    });
    vi.spyOn(window, "innerHeight", "get").mockReturnValue(600);
  });
  afterEach(() => {
    Reflect.deleteProperty(HTMLElement.prototype, "offsetHeight");
    window.scrollY = 0;
  });

  it("parses the stored list once for every reader and computes once at mount", () => {
    store(long(500));
    const { unmount } = render(
      <>
        <HistoryPage />
        <HistoryPage />
      </>,
    );
    expect(parse).toHaveBeenCalledTimes(1);
    expect(computations()).toBe(2); // one for each page, none again
    // The page's own write: nothing parsed again, each reader computes once.
    act(() => void historyStore.addCheckIn("bien"));
    expect(parse).toHaveBeenCalledTimes(1);
    expect(computations()).toBe(4);
    unmount();
    // Another window's write is read when a reader mounts again: one parse.
    store(long(3));
    render(<HistoryPage />);
    expect(parse).toHaveBeenCalledTimes(2);
  });

  it("draws only the rows in view, the heading of the day at the top kept", () => {
    store(long(2000));
    render(<HistoryPage />);
    fireEvent.click(periodButton("Tout"));
    const drawn = rows().length;
    expect(drawn).toBeGreaterThan(5);
    expect(drawn).toBeLessThan(60);
    // Scrolled ten days down: that day's heading stands at the top, sticky.
    act(() => {
      // Today holds 43 entries, the days before it 72 each.
      window.scrollY = 28 + 43 * 50 + 9 * (28 + 72 * 50) + 1000;
      window.dispatchEvent(new Event("scroll"));
    });
    const day = formatDayHeading(iso(NOW.getTime() - HOUR - 10 * DAY));
    const heading = screen.getByRole("heading", { level: 3, name: day });
    expect(heading.parentElement).toHaveStyle({ position: "sticky" });
    expect(rows().length).toBeLessThan(60);
  });

  it("keeps each row's element through a write (keys are not positions)", () => {
    store(long(5));
    render(<HistoryPage />);
    const before = screen.getAllByText(/^Instant bien-être :/);
    act(() => void historyStore.addCheckIn("ignore"));
    const after = screen.getAllByText(/^Instant bien-être :/);
    expect(after).toHaveLength(6);
    // The same elements, not equal copies.
    expect(after.slice(1).every((row, i) => row === before[i])).toBe(true);
  });
});

import { fireEvent, render, screen, within } from "@testing-library/react";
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

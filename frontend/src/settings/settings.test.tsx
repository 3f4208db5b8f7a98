import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  DEFAULT_SETTINGS,
  loadSettings,
  SettingsPage,
  SettingsProvider,
  validateInterval,
} from ".";
import { parseCustomInterval, toggleDay } from "./SettingsPage";

const KEY = "brelmora-settings";

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

describe("loading", () => {
  it("uses the defaults and writes nothing when nothing is stored", () => {
    expect(loadSettings()).toEqual(DEFAULT_SETTINGS);
    expect(console.log).toHaveBeenCalledWith(
      "[AmbraWarden] Aucun paramètre sauvegardé (clé: brelmora-settings)",
    );
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it.each([
    ["0", 0, 30],
    ["121", 121, 30],
    ["a text", "30", 30],
    ["a fraction", 2.5, 2.5],
    ["missing", undefined, 30],
    ["null", null, 30],
    ["in range", 45, 45],
  ])("interval %s gives %s", (_name, stored, expected) => {
    const text = JSON.stringify({ ...DEFAULT_SETTINGS, interval: stored });
    localStorage.setItem(KEY, text);
    expect(loadSettings().interval).toBe(expected);
    // The correction is not written back at load.
    expect(localStorage.getItem(KEY)).toBe(text);
  });

  it.each(["{oops", "null", "42", '"text"', "true", "[1,2]"])(
    "falls back to the defaults for %s",
    (text) => {
      localStorage.setItem(KEY, text);
      expect(loadSettings()).toEqual(DEFAULT_SETTINGS);
      expect(console.log).toHaveBeenCalledWith(
        "[AmbraWarden] Erreur lors du chargement des paramètres:",
        expect.anything(),
      );
      expect(localStorage.getItem(KEY)).toBe(text);
    },
  );

  it("keeps unknown members and fills unusable schedule members", () => {
    localStorage.setItem(
      KEY,
      JSON.stringify({ interval: 20, days: "weekdays", theme: "x" }),
    );
    expect(loadSettings()).toEqual({
      ...DEFAULT_SETTINGS,
      interval: 20,
      theme: "x",
    });
  });
});

it.each([
  [1, 1],
  [120, 120],
  [0.5, 30],
  [NaN, 30],
  ["5", 30],
])("validateInterval(%s) is %s", (value, expected) => {
  expect(validateInterval(value)).toBe(expected);
});

it.each([
  ["", null],
  ["0", null],
  ["150", null],
  ["2.5", 25],
  ["-5", 5],
  ["45", 45],
])("custom interval field %j gives %s", (text, expected) => {
  expect(parseCustomInterval(text)).toBe(expected);
});

it.each([
  [[5, 1], 3, [1, 3, 5]],
  [[5, 1], 1, [5]],
  [[], 7, [7]],
])("toggling a day of %j with %i gives %j", (days, day, expected) => {
  expect(toggleDay(days, day)).toEqual(expected);
});

describe("SettingsPage", () => {
  afterEach(() => vi.useRealTimers());

  function renderPage(onSave = vi.fn(), onTogglePaused = vi.fn()) {
    render(
      <SettingsProvider>
        <SettingsPage
          paused={false}
          onTogglePaused={onTogglePaused}
          onSave={onSave}
        />
      </SettingsProvider>,
    );
    return { onSave, onTogglePaused };
  }
  const stored = () => JSON.parse(localStorage.getItem(KEY)!);

  it("stores every change at once, compactly and in member order", () => {
    renderPage();
    fireEvent.click(screen.getByRole("button", { name: "Sam" }));
    expect(localStorage.getItem(KEY)).toBe(
      '{"days":[1,2,3,4,5,6],"start":"09:00","end":"18:00","interval":30,"variabilitePct":10}',
    );
    fireEvent.click(screen.getByRole("button", { name: "45 min" }));
    expect(stored().interval).toBe(45);
    fireEvent.change(screen.getByLabelText("Personnalisé (minutes)"), {
      target: { value: "50" },
    });
    expect(stored().interval).toBe(50);
  });

  it("resets to a 15-minute interval", () => {
    renderPage();
    fireEvent.click(screen.getByRole("button", { name: "Réinitialiser" }));
    expect(stored()).toEqual({ ...DEFAULT_SETTINGS, interval: 15 });
  });

  it("disables saving with no working day, yet stores the change", () => {
    renderPage();
    [1, 2, 3, 4, 5].forEach((d) => clickDay(d));
    expect(screen.getByRole("button", { name: "Enregistrer" })).toBeDisabled();
    expect(stored().days).toEqual([]);
  });

  it.each([
    ["Début", "", "start", "09:00"],
    ["Fin", "", "end", "18:00"],
    ["Personnalisé (minutes)", "", "interval", 30],
    ["Personnalisé (minutes)", "0", "interval", 30],
    ["Personnalisé (minutes)", "121", "interval", 30],
  ])(
    "%s set to %j is shown invalid and changes nothing stored",
    (label, value, member, kept) => {
      const { onSave } = renderPage();
      fireEvent.click(screen.getByRole("button", { name: "Sam" }));
      const field = screen.getByLabelText(label);
      fireEvent.change(field, { target: { value } });
      expect(field).toHaveAttribute("aria-invalid", "true");
      expect(stored()[member]).toBe(kept);
      expect(
        screen.getByRole("button", { name: "Enregistrer" }),
      ).toBeDisabled();
      expect(onSave).not.toHaveBeenCalled();
    },
  );

  // "abc" reaches the page as an empty value: a number field takes no letters.
  it.each(["0", "121", "", "abc"])(
    "an interval field holding %j says why beside it, until it holds a valid one",
    (value) => {
      renderPage();
      const field = screen.getByLabelText("Personnalisé (minutes)");
      expect(screen.queryByText("Entre 1 et 120 minutes")).toBeNull();
      fireEvent.change(field, { target: { value } });
      expect(field).toHaveAccessibleDescription("Entre 1 et 120 minutes");
      fireEvent.change(field, { target: { value: "25" } });
      expect(screen.queryByText("Entre 1 et 120 minutes")).toBeNull();
      expect(field).not.toHaveAccessibleDescription();
    },
  );

  it("an emptied interval field takes a new number as typed", () => {
    renderPage();
    const field = screen.getByLabelText("Personnalisé (minutes)");
    fireEvent.change(field, { target: { value: "1" } });
    fireEvent.change(field, { target: { value: "" } });
    expect(stored().interval).toBe(1);
    fireEvent.change(field, { target: { value: "2" } });
    fireEvent.change(field, { target: { value: "20" } });
    expect(field).toHaveValue(20);
    expect(field).toHaveAttribute("aria-invalid", "false");
    expect(stored().interval).toBe(20);
  });

  it("a whole new time applies, and a preset replaces the draft", () => {
    renderPage();
    changeTime("Début", "");
    changeTime("Début", "08:30");
    expect(stored().start).toBe("08:30");
    const field = screen.getByLabelText("Personnalisé (minutes)");
    fireEvent.change(field, { target: { value: "" } });
    fireEvent.click(screen.getByRole("button", { name: "45 min" }));
    expect(field).toHaveValue(45);
    expect(field).toHaveAttribute("aria-invalid", "false");
  });

  it("saves after 300 ms, shows the notice for 2 s", () => {
    vi.useFakeTimers();
    const { onSave } = renderPage();
    fireEvent.click(screen.getByRole("button", { name: "Enregistrer" }));
    expect(
      screen.getByRole("button", { name: /Enregistrement/ }),
    ).toBeDisabled();
    act(() => vi.advanceTimersByTime(300));
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(
      screen.getByText("Paramètres enregistrés avec succès !"),
    ).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(2000));
    expect(
      screen.queryByText("Paramètres enregistrés avec succès !"),
    ).toBeNull();
    expect(screen.getByRole("button", { name: "Enregistrer" })).toBeEnabled();
  });

  it("its pause switch is a plain switch", () => {
    const { onTogglePaused } = renderPage();
    fireEvent.click(screen.getByRole("switch"));
    expect(onTogglePaused).toHaveBeenCalledWith(true);
  });
});

const DAY_LABELS = ["", "Lun", "Mar", "Mer", "Jeu", "Ven", "Sam", "Dim"];
function clickDay(day: number) {
  fireEvent.click(screen.getByRole("button", { name: DAY_LABELS[day] }));
}
function changeTime(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

import { act, fireEvent, render, screen } from "@testing-library/react";
import {
  MemoryRouter,
  Route,
  Routes,
  useLocation,
  useNavigate,
} from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { OnboardingTutorial } from "./OnboardingTutorial";

function Where() {
  const navigate = useNavigate();
  return (
    <>
      <output data-testid="path">{useLocation().pathname}</output>
      <button type="button" onClick={() => navigate("/settings")}>
        browse
      </button>
    </>
  );
}

const PAGES = [
  ["/", "dashboard-card"],
  ["/history", "history-page"],
  ["/exercises", "exercises-page"],
  ["/settings", "settings-page"],
] as const;

function setup(
  options: { path?: string; settingsTabIndex?: string; missing?: string } = {},
) {
  const onComplete = vi.fn();
  const onSkip = vi.fn();
  const tree = (isVisible: boolean) => (
    <MemoryRouter initialEntries={[options.path ?? "/"]}>
      <Where />
      <Routes>
        {PAGES.filter(([, name]) => name !== options.missing).map(
          ([path, name]) => (
            <Route
              key={path}
              path={path}
              element={
                <div
                  data-onboarding={name}
                  {...(name === "settings-page" &&
                  options.settingsTabIndex !== undefined
                    ? { tabIndex: Number(options.settingsTabIndex) }
                    : {})}
                >
                  {name}
                </div>
              }
            />
          ),
        )}
      </Routes>
      <OnboardingTutorial
        isVisible={isVisible}
        onComplete={onComplete}
        onSkip={onSkip}
      />
    </MemoryRouter>
  );
  const view = render(tree(true));
  return {
    onComplete,
    onSkip,
    setVisible: (v: boolean) => view.rerender(tree(v)),
  };
}

// Buttons are found by their text: a query by role computes the whole page's accessibility
// tree each time, which made this file's cost follow the machine's load.
const button = (text: string) => screen.getByText(text, { selector: "button" });
const path = () => screen.getByTestId("path").textContent;
const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const next = () => fireEvent.click(button("Suivant →"));
const ringed = () =>
  Array.from(document.querySelectorAll(".onboarding-highlight")).map((e) =>
    e.getAttribute("data-onboarding"),
  );

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("OnboardingTutorial", () => {
  it("walks the seven steps, moving the page and ringing each step's target 200 ms later", () => {
    const { onComplete } = setup({ path: "/history" });
    // Step 1 belongs to "/" and rings nothing.
    expect(path()).toBe("/");
    expect(screen.getByText("Étape 1 sur 7")).toBeInTheDocument();
    wait(300);
    expect(ringed()).toEqual([]);

    const expected = [
      ["/", "dashboard-card"],
      ["/history", "history-page"],
      ["/exercises", "exercises-page"],
      ["/settings", "settings-page"],
      ["/", null],
      ["/settings", "settings-page"],
    ] as const;
    for (const [i, [where, target]] of expected.entries()) {
      next();
      expect(screen.getByText(`Étape ${i + 2} sur 7`)).toBeInTheDocument();
      expect(path()).toBe(where);
      // The previous ring is gone at once; the new one waits 200 ms.
      expect(ringed()).toEqual([]);
      wait(199);
      expect(ringed()).toEqual([]);
      wait(1);
      expect(ringed()).toEqual(target === null ? [] : [target]);
    }
    fireEvent.click(button("Terminer ✓"));
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("moves the page once per step: the user may browse elsewhere meanwhile", () => {
    setup();
    next();
    next();
    expect(path()).toBe("/history");
    act(() => button("browse").click());
    wait(300);
    expect(path()).toBe("/settings");
    expect(screen.getByText("Étape 3 sur 7")).toBeInTheDocument();
  });

  it("goes back with Précédent, which the first step lacks", () => {
    setup();
    expect(
      screen.queryByText("← Précédent", { selector: "button" }),
    ).not.toBeInTheDocument();
    next();
    next();
    expect(path()).toBe("/history");
    fireEvent.click(button("← Précédent"));
    expect(screen.getByText("Étape 2 sur 7")).toBeInTheDocument();
    expect(path()).toBe("/");
  });

  it.each([
    ["Passer", () => fireEvent.click(button("Passer"))],
    ["Passer ✕", () => fireEvent.click(button("Passer ✕"))],
    [
      "the backdrop",
      () => fireEvent.click(screen.getByTestId("onboarding-backdrop")),
    ],
  ])("%s skips and takes the ring off at once", (_name, skip) => {
    const { onSkip, onComplete } = setup({ settingsTabIndex: "0" });
    for (let i = 0; i < 4; i++) next();
    wait(200);
    expect(ringed()).toEqual(["settings-page"]);
    skip();
    expect(onSkip).toHaveBeenCalledTimes(1);
    expect(onComplete).not.toHaveBeenCalled();
    expect(ringed()).toEqual([]);
  });

  it.each([
    ["had tabindex 0", "0", "0"],
    ["had no tabindex", undefined, null],
  ])(
    "an element that %s gets it back once the tutorial is hidden",
    (_name, before, after) => {
      const { setVisible } = setup({ settingsTabIndex: before });
      for (let i = 0; i < 4; i++) next();
      wait(200);
      const settings = document.querySelector(
        '[data-onboarding="settings-page"]',
      )!;
      expect(settings).toHaveAttribute("tabindex", "-1");
      expect(settings).toHaveAttribute(
        "data-onboarding-prev-tabindex",
        before ?? "",
      );
      setVisible(false);
      expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
      expect(settings).not.toHaveClass("onboarding-highlight");
      expect(settings.getAttribute("tabindex")).toBe(after);
      expect(settings).not.toHaveAttribute("data-onboarding-prev-tabindex");
    },
  );

  it("hidden during the 200 ms wait, it rings nothing later; shown again, it starts at step 1", () => {
    const { setVisible } = setup();
    next();
    setVisible(false);
    wait(1000);
    expect(ringed()).toEqual([]);
    setVisible(true);
    expect(screen.getByText("Étape 1 sur 7")).toBeInTheDocument();
  });

  it("rings nothing when the target has not appeared after 200 ms", () => {
    setup({ missing: "dashboard-card" });
    next();
    wait(1000);
    expect(ringed()).toEqual([]);
  });
});

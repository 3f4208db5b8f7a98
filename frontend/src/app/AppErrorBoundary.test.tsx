import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppErrorBoundary } from "./AppErrorBoundary";
import { logUncaughtErrors } from "./pageErrors";

const HISTORY = "ambra-warden-history";

function Throws(): never {
  throw new TypeError("Cannot convert object to primitive value");
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("the app's root boundary", () => {
  function renderFailing() {
    const reload = vi.fn();
    render(
      <AppErrorBoundary reload={reload}>
        <p>avant</p>
        <Throws />
      </AppErrorBoundary>,
    );
    return reload;
  }

  it("shows a French fallback that reloads, and logs the error with where it came from", async () => {
    const reload = renderFailing();
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Une erreur a empêché l'affichage de cette page.",
    );
    expect(screen.queryByText("avant")).toBeNull();
    expect(console.error).toHaveBeenCalledWith(
      "[App] Erreur d'affichage:",
      expect.objectContaining({ name: "TypeError" }),
      expect.stringContaining("Throws"),
    );
    await userEvent.click(screen.getByRole("button", { name: "Recharger" }));
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("resets the history after its confirmation, then reloads", async () => {
    localStorage.setItem(
      HISTORY,
      '[{"type":"check-in","mood":{"toString":1}}]',
    );
    const reload = renderFailing();
    const u = userEvent.setup();
    await u.click(
      screen.getByRole("button", { name: "Réinitialiser l'historique" }),
    );
    await u.click(screen.getByRole("button", { name: "Annuler" }));
    expect(localStorage.getItem(HISTORY)).not.toBeNull();
    await u.click(
      screen.getByRole("button", { name: "Réinitialiser l'historique" }),
    );
    await u.click(screen.getByRole("button", { name: "Réinitialiser" }));
    expect(localStorage.getItem(HISTORY)).toBeNull();
    expect(reload).toHaveBeenCalledTimes(1);
  });
});

it("uncaught errors and unhandled rejections reach the console", () => {
  const target = new EventTarget() as Window;
  logUncaughtErrors(target);
  const error = new RangeError("boom");
  target.dispatchEvent(
    new ErrorEvent("error", {
      error,
      message: "boom",
      filename: "brelmora://localhost/assets/index.js",
      lineno: 3,
      colno: 14,
    }),
  );
  const rejection = Object.assign(new Event("unhandledrejection"), {
    reason: "refusé",
  });
  target.dispatchEvent(rejection);
  expect(vi.mocked(console.error).mock.calls).toEqual([
    [
      "[App] Erreur non interceptée (brelmora://localhost/assets/index.js:3:14):",
      error,
    ],
    ["[App] Promesse rejetée non traitée:", "refusé"],
  ]);
});

import { act, fireEvent, render } from "@testing-library/react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { MemoryRouter } from "react-router";
import { afterEach, describe, expect, it } from "vitest";
import documentText from "../../index.html?raw";
import App from "./App";
import { AppErrorBoundary } from "./AppErrorBoundary";
import { renderSignedOutStart } from "./prerender";
import { keepTypedInput } from "./typedInput";

const TOKEN_KEY = "ambra_warden_token";
const USER_KEY = "ambra_warden_user";

/** The document's own inline script: the guard that runs before the first frame. */
function guardScript(): string {
  const inline = [...documentText.matchAll(/<script>([\s\S]*?)<\/script>/g)];
  expect(inline).toHaveLength(1);
  return inline[0][1];
}

describe("the document's guard of the pre-rendered sign-in screen", () => {
  afterEach(() => {
    window.location.hash = "";
    document.body.replaceChildren();
  });

  const user = JSON.stringify({ email: "a@b.fr" });
  it.each([
    ["no session, the main window's start", "", null, null, true],
    ["no session, at the root route", "#/", null, null, true],
    ["a stored session", "", "token", user, false],
    ["a stored session at the root route", "#/", "token", user, false],
    ["a token without its user (signed out)", "", "token", null, true],
    ["a user without a token (signed out)", "", null, user, true],
    ["the prompt window", "#/prompt", null, null, false],
    ["the toast window", "#/toast", null, null, false],
    ["another route", "#/history", null, null, false],
  ])("%s: kept %s", (_name, hash, token, stored, kept) => {
    window.location.hash = hash;
    if (token !== null) localStorage.setItem(TOKEN_KEY, token);
    if (stored !== null) localStorage.setItem(USER_KEY, stored);
    document.body.innerHTML = '<div id="root"><p>sign-in</p></div>';
    new Function(guardScript())();
    expect(document.getElementById("root")!.childElementCount).toBe(
      kept ? 1 : 0,
    );
  });

  it("keeps the kept screen's form from sending anything before the page takes over", () => {
    document.body.innerHTML =
      '<div id="root"><form><input><button type="submit">Go</button></form></div>';
    new Function(guardScript())();
    const submit = new Event("submit", { bubbles: true, cancelable: true });
    document.querySelector("form")!.dispatchEvent(submit);
    expect(submit.defaultPrevented).toBe(true);
  });

  it("drops the screen when the storage cannot be read", () => {
    document.body.innerHTML = '<div id="root"><p>sign-in</p></div>';
    const getItem = Storage.prototype.getItem;
    Storage.prototype.getItem = () => {
      throw new DOMException("refused", "SecurityError");
    };
    try {
      new Function(guardScript())();
    } finally {
      Storage.prototype.getItem = getItem;
    }
    expect(document.getElementById("root")!.childElementCount).toBe(0);
  });
});

describe("the pre-rendered sign-in screen", () => {
  it("is the page's own first screen without a session, element for element", () => {
    const template = document.createElement("template");
    template.innerHTML = renderSignedOutStart();
    // The server writes autofocus as an attribute; the page focuses the field itself.
    for (const element of template.content.querySelectorAll("[autofocus]"))
      element.removeAttribute("autofocus");
    const { container } = render(
      <AppErrorBoundary>
        <MemoryRouter initialEntries={["/"]}>
          <App />
        </MemoryRouter>
      </AppErrorBoundary>,
    );
    expect(container.textContent).toContain(
      "Connexion requise pour accéder à l'application",
    );
    expect(template.content.childNodes).toHaveLength(1);
    expect(template.content.firstChild!.isEqualNode(container.firstChild)).toBe(
      true,
    );
  });
});

describe("keys typed into the document's sign-in screen before the page replaced it", () => {
  afterEach(() => document.body.replaceChildren());

  it.each([
    ["nothing typed", "", "", 0, ["", ""]],
    ["the email, still in its field", "a@b.fr", "", 0, ["a@b.fr", ""]],
    [
      "both fields, the password focused",
      "a@b.fr",
      "secret",
      1,
      ["a@b.fr", "secret"],
    ],
  ])("%s", (_name, email, password, focused, expected) => {
    const container = document.createElement("div");
    container.innerHTML = renderSignedOutStart();
    document.body.append(container);
    const typed = [...container.querySelectorAll("input")];
    expect(typed.map((field) => field.type)).toEqual(["email", "password"]);
    typed[0].value = email;
    typed[1].value = password;
    typed[focused].focus();

    const restore = keepTypedInput(container);
    const root = createRoot(container);
    act(() =>
      flushSync(() =>
        root.render(
          <MemoryRouter initialEntries={["/"]}>
            <App />
          </MemoryRouter>,
        ),
      ),
    );
    act(restore);
    const fields = [...container.querySelectorAll("input")];
    expect(fields.some((field) => typed.includes(field))).toBe(false);
    expect(fields.map((field) => field.value)).toEqual(expected);
    expect(document.activeElement).toBe(fields[focused]);
    // The page's own state holds them: another key re-renders the form, and they stay.
    fireEvent.change(fields[1], { target: { value: `${password}!` } });
    expect(fields.map((field) => field.value)).toEqual([
      expected[0],
      `${password}!`,
    ]);
    act(() => root.unmount());
  });
});

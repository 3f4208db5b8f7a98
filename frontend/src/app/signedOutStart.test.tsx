import { render } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, describe, expect, it } from "vitest";
import documentText from "../../index.html?raw";
import App from "./App";
import { AppErrorBoundary } from "./AppErrorBoundary";
import { renderSignedOutStart } from "./prerender";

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

import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthProvider, AuthScreen, AuthService, postJson, useAuth } from ".";

const TOKEN = "ambra_warden_token";
const USER = "ambra_warden_user";
const ana = { email: "ana@example.org", name: "Ana" };

type Answer = { status?: number; body: unknown } | Error;
const fetchMock =
  vi.fn<(url: string, init: RequestInit) => Promise<Response>>();

function answer(...answers: Answer[]) {
  for (const a of answers) {
    fetchMock.mockImplementationOnce(async () => {
      if (a instanceof Error) throw a;
      const text = typeof a.body === "string" ? a.body : JSON.stringify(a.body);
      return new Response(text, { status: a.status ?? 200 });
    });
  }
}

const sent = () =>
  fetchMock.mock.calls.map(([url, init]) => [
    url,
    JSON.parse(String(init.body)),
  ]);

beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("AuthService.login", () => {
  it("sends the fields in order as JSON and stores token and user", async () => {
    answer({ body: { success: true, token: "t1", user: ana, message: "ok" } });
    const service = new AuthService();
    const result = await service.login("ana@example.org", "pw");
    expect(result).toEqual({
      success: true,
      token: "t1",
      user: ana,
      message: "ok",
    });
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe("http://127.0.0.1:8787/login.php");
    expect(init).toMatchObject({
      method: "POST",
      headers: { "Content-Type": "application/json" },
    });
    expect(init.body).toBe('{"email":"ana@example.org","password":"pw"}');
    expect(localStorage.getItem(TOKEN)).toBe("t1");
    expect(localStorage.getItem(USER)).toBe(JSON.stringify(ana));
  });

  it.each<[string, Answer, string | null, string | null]>([
    [
      "success without user",
      { body: { success: true, token: "t1" } },
      "t1",
      null,
    ],
    [
      "success without token",
      { body: { success: true, user: ana } },
      null,
      null,
    ],
    [
      "refusal",
      { body: { success: false, message: "Mot de passe incorrect" } },
      null,
      null,
    ],
    [
      "status 500 with JSON",
      { status: 500, body: { success: false, message: "panne" } },
      null,
      null,
    ],
  ])("%s stores what it must", async (_name, reply, token, user) => {
    answer(reply);
    const result = await new AuthService().login("a@b.fr", "pw");
    expect(result).toEqual((reply as { body: unknown }).body);
    expect(localStorage.getItem(TOKEN)).toBe(token);
    expect(localStorage.getItem(USER)).toBe(user);
  });

  it.each<[string, Answer]>([
    ["no network", new TypeError("Failed to fetch")],
    ["body not JSON", { status: 502, body: "<html>Bad gateway</html>" }],
  ])(
    "%s gives the connection failure and stores nothing",
    async (_name, reply) => {
      answer(reply);
      const result = await new AuthService().login("a@b.fr", "pw");
      expect(result).toEqual({
        success: false,
        message: "Erreur de connexion. Vérifiez votre connexion internet.",
      });
      expect(console.error).toHaveBeenCalledWith(
        "Erreur lors de la connexion:",
        expect.anything(),
      );
      expect(localStorage.length).toBe(0);
    },
  );
});

describe("an answer that never comes, or is no object", () => {
  // The engine's own time-out may never end a request: the page's limit does.
  function hang() {
    fetchMock.mockImplementationOnce(
      (_url, init) =>
        new Promise((_resolve, reject) =>
          init.signal?.addEventListener("abort", () =>
            reject(init.signal?.reason),
          ),
        ),
    );
  }
  const network = "Erreur de connexion. Vérifiez votre connexion internet.";

  it.each<[string, () => void]>([
    ["no answer within 15 s", hang],
    ["a JSON null", () => answer({ body: null })],
    ["a JSON list", () => answer({ body: [1] })],
    ["a JSON number", () => answer({ body: 5 })],
  ])(
    "%s ends sign-in and verification on their failure texts",
    async (_name, reply) => {
      vi.useFakeTimers();
      reply();
      const login = new AuthService().login("a@b.fr", "pw");
      await vi.advanceTimersByTimeAsync(15_000);
      expect(await login).toEqual({ success: false, message: network });

      localStorage.setItem(TOKEN, "t1");
      reply();
      const verify = new AuthService().verifyAccess();
      await vi.advanceTimersByTimeAsync(15_000);
      expect(await verify).toEqual({
        success: false,
        message: "Erreur de connexion au serveur",
      });
    },
  );

  it("waits the whole 15 s before giving up", async () => {
    vi.useFakeTimers();
    hang();
    let settled = false;
    void postJson("/login.php", {}).catch(() => (settled = true));
    await vi.advanceTimersByTimeAsync(14_999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(true);
  });
});

describe("a sign-in whose session cannot be stored", () => {
  it("says the storage is full, stores and opens nothing", async () => {
    answer({ body: { success: true, token: "t1", user: ana } });
    const setItem = vi
      .spyOn(Storage.prototype, "setItem")
      .mockImplementation(() => {
        throw new DOMException("full", "QuotaExceededError");
      });
    const service = new AuthService();
    const result = await service.login("ana@example.org", "pw");
    setItem.mockRestore();
    expect(result).toEqual({
      success: false,
      message:
        "Espace de stockage plein : la session ne peut pas être enregistrée.",
    });
    expect(service.token).toBeNull();
    expect(localStorage.length).toBe(0);
  });
});

describe("AuthService.verifyAccess and the stored session", () => {
  it("sends no request without a token", async () => {
    expect(await new AuthService().verifyAccess()).toEqual({
      success: false,
      message: "Aucun token de connexion",
    });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each<[string, Answer, unknown, boolean]>([
    ["success with user", { body: { success: true, user: ana } }, true, true],
    ["success without user", { body: { success: true } }, false, false],
    ["refusal", { body: { success: false, message: "expiré" } }, false, false],
    [
      "refusal with status 401",
      { status: 401, body: { success: false, message: "Token invalide" } },
      false,
      false,
    ],
    ["no network", new TypeError("offline"), false, true],
  ])("%s", async (_name, reply, success, stillStored) => {
    localStorage.setItem(TOKEN, "t1");
    localStorage.setItem(USER, JSON.stringify(ana));
    answer(reply);
    const service = new AuthService();
    const result = await service.verifyAccess();
    expect(result.success).toBe(success);
    expect(sent()).toEqual([
      ["http://127.0.0.1:8787/verify.php", { token: "t1" }],
    ]);
    expect(localStorage.getItem(TOKEN) !== null).toBe(stillStored);
  });

  it("a verified session that cannot be stored goes on in memory", async () => {
    localStorage.setItem(TOKEN, "t1");
    localStorage.setItem(USER, JSON.stringify(ana));
    answer({ body: { success: true, user: { ...ana, name: "Ana B." } } });
    const service = new AuthService();
    const setItem = vi
      .spyOn(Storage.prototype, "setItem")
      .mockImplementation(() => {
        throw new DOMException("full", "QuotaExceededError");
      });
    const result = await service.verifyAccess();
    setItem.mockRestore();
    expect(result.success).toBe(true);
    expect(service.isLoggedIn()).toBe(true);
    expect(service.user).toEqual({ ...ana, name: "Ana B." });
    expect(localStorage.getItem(TOKEN)).toBe("t1");
    expect(localStorage.getItem(USER)).toBe(JSON.stringify(ana));
  });

  it.each(["{not json", "5", '"hello"', "null", "[]", '{"email":{}}', "{}"])(
    "removes a stored user %s that is no user record and keeps the token",
    (stored) => {
      localStorage.setItem(TOKEN, "t1");
      localStorage.setItem(USER, stored);
      const service = new AuthService();
      expect(service.getCurrentUser()).toBeNull();
      expect(service.isLoggedIn()).toBe(false);
      expect(localStorage.getItem(USER)).toBeNull();
      expect(localStorage.getItem(TOKEN)).toBe("t1");
    },
  );
});

function Probe() {
  const { user, isLoading, logout } = useAuth();
  if (isLoading) return <p>loading</p>;
  return user ? (
    <button onClick={logout}>{`in as ${String(user.email)}`}</button>
  ) : (
    <p>signed out</p>
  );
}

function renderProvider(service = new AuthService()) {
  render(
    <AuthProvider service={service}>
      <Probe />
    </AuthProvider>,
  );
  return service;
}

describe("AuthProvider start-up", () => {
  it.each<
    [
      string,
      Record<string, string>,
      Answer | null,
      string,
      Record<string, string | null>,
    ]
  >([
    ["no stored session", {}, null, "signed out", { [TOKEN]: null }],
    [
      "token without user",
      { [TOKEN]: "t1" },
      null,
      "signed out",
      { [TOKEN]: "t1" },
    ],
    [
      "user that is not JSON",
      { [TOKEN]: "t1", [USER]: "{x" },
      null,
      "signed out",
      { [TOKEN]: "t1", [USER]: null },
    ],
    [
      "valid session",
      { [TOKEN]: "t1", [USER]: JSON.stringify(ana) },
      { body: { success: true, user: { email: "ana@example.org" } } },
      "in as ana@example.org",
      { [TOKEN]: "t1" },
    ],
    [
      "refused session",
      { [TOKEN]: "t1", [USER]: JSON.stringify(ana) },
      { body: { success: false } },
      "signed out",
      { [TOKEN]: null, [USER]: null },
    ],
    [
      "refused with status 403",
      { [TOKEN]: "t1", [USER]: JSON.stringify(ana) },
      { status: 403, body: { success: false, message: "révoqué" } },
      "signed out",
      { [TOKEN]: null, [USER]: null },
    ],
    [
      "verified without a user record",
      { [TOKEN]: "t1", [USER]: JSON.stringify(ana) },
      { body: { success: true } },
      "signed out",
      { [TOKEN]: null, [USER]: null },
    ],
  ])("%s", async (_name, stored, reply, shown, after) => {
    for (const [key, value] of Object.entries(stored))
      localStorage.setItem(key, value);
    if (reply) answer(reply);
    renderProvider();
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(fetchMock).toHaveBeenCalledTimes(reply ? 1 : 0);
    for (const [key, value] of Object.entries(after))
      expect(localStorage.getItem(key)).toBe(value);
  });

  it("shows the loading state only while a stored session is being checked", async () => {
    const seen: boolean[] = [];
    function Recorder() {
      const { isLoading } = useAuth();
      seen.push(isLoading);
      return <Probe />;
    }
    const start = () =>
      render(
        <AuthProvider service={new AuthService()}>
          <Recorder />
        </AuthProvider>,
      );
    // No stored session: not one render of the loading screen.
    start();
    expect(screen.getByText("signed out")).toBeInTheDocument();
    expect(seen).not.toContain(true);
    cleanup();
    seen.length = 0;
    localStorage.setItem(TOKEN, "t1");
    localStorage.setItem(USER, JSON.stringify(ana));
    answer({ body: { success: true, user: ana } });
    start();
    expect(seen[0]).toBe(true);
    expect(
      await screen.findByText("in as ana@example.org"),
    ).toBeInTheDocument();
  });

  it("signs out when the periodic check finds the access revoked", async () => {
    vi.useFakeTimers();
    localStorage.setItem(TOKEN, "t1");
    localStorage.setItem(USER, JSON.stringify(ana));
    answer({ body: { success: true, user: ana } });
    renderProvider();
    await act(async () => {});
    expect(screen.getByText("in as ana@example.org")).toBeInTheDocument();
    answer({ body: { success: false, message: "Session révoquée" } });
    await act(async () => vi.advanceTimersByTime(30 * 60 * 1000));
    expect(screen.getByText("signed out")).toBeInTheDocument();
    expect(console.log).toHaveBeenCalledWith(
      "Accès révoqué:",
      "Session révoquée",
    );
    expect(localStorage.getItem(TOKEN)).toBeNull();
  });

  it("local sign-out removes both records and sends nothing", async () => {
    localStorage.setItem(TOKEN, "t1");
    localStorage.setItem(USER, JSON.stringify(ana));
    answer({ body: { success: true, user: ana } });
    renderProvider();
    await userEvent.click(await screen.findByText("in as ana@example.org"));
    expect(screen.getByText("signed out")).toBeInTheDocument();
    expect(localStorage.getItem(TOKEN)).toBeNull();
    expect(localStorage.getItem(USER)).toBeNull();
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it("useAuth outside a provider throws a clear error", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow(
      "useAuth must be used within an AuthProvider",
    );
  });
});

describe("a verification that gets no judgement of the token", () => {
  const never: Answer = new Error("hang");
  // Each failure comes twice: once for the start-up check, once for the periodic one.
  it.each<[string, Answer]>([
    ["no network", new TypeError("Failed to fetch")],
    ["refused connection", new TypeError("Connection refused")],
    ["no answer within 15 s", never],
    ["a body that is not JSON", { body: "<html>maintenance</html>" }],
    ["a 502 page", { status: 502, body: "<html>Bad gateway</html>" }],
    [
      "a 500 with a JSON refusal",
      { status: 500, body: { success: false, message: "base indisponible" } },
    ],
    ["a 503 with JSON", { status: 503, body: { success: false } }],
    ["a 429", { status: 429, body: { success: false, message: "Trop" } }],
  ])(
    "%s keeps the session, the screen and the next check",
    async (_name, reply) => {
      vi.useFakeTimers();
      const give = () => {
        if (reply === never) {
          fetchMock.mockImplementationOnce(
            (_url, init) =>
              new Promise((_resolve, reject) =>
                init.signal?.addEventListener("abort", () =>
                  reject(init.signal?.reason),
                ),
              ),
          );
        } else {
          answer(reply);
        }
      };
      localStorage.setItem(TOKEN, "t1");
      localStorage.setItem(USER, JSON.stringify(ana));
      const revoked = vi.fn();
      window.addEventListener("auth:access-revoked", revoked);

      give();
      renderProvider();
      await act(async () => vi.advanceTimersByTimeAsync(15_000));
      expect(screen.getByText("in as ana@example.org")).toBeInTheDocument();

      give();
      await act(async () => vi.advanceTimersByTimeAsync(30 * 60 * 1000));
      expect(screen.getByText("in as ana@example.org")).toBeInTheDocument();
      expect(localStorage.getItem(TOKEN)).toBe("t1");
      expect(localStorage.getItem(USER)).toBe(JSON.stringify(ana));
      expect(revoked).not.toHaveBeenCalled();
      expect(console.log).not.toHaveBeenCalledWith(
        "Session expirée:",
        expect.anything(),
      );
      expect(console.log).toHaveBeenCalledWith(
        "Service de comptes injoignable, session conservée:",
        "Erreur de connexion au serveur",
      );

      // Tried again at the next check, which a refusal then ends.
      answer({ body: { success: false, message: "expiré" } });
      await act(async () => vi.advanceTimersByTimeAsync(30 * 60 * 1000));
      expect(fetchMock).toHaveBeenCalledTimes(3);
      expect(screen.getByText("signed out")).toBeInTheDocument();
      expect(localStorage.getItem(TOKEN)).toBeNull();
      window.removeEventListener("auth:access-revoked", revoked);
    },
  );

  it("a full storage at the start-up check keeps the user signed in", async () => {
    localStorage.setItem(TOKEN, "t1");
    localStorage.setItem(USER, JSON.stringify(ana));
    answer({ body: { success: true, user: ana } });
    const setItem = vi
      .spyOn(Storage.prototype, "setItem")
      .mockImplementation(() => {
        throw new DOMException("full", "QuotaExceededError");
      });
    renderProvider();
    expect(
      await screen.findByText("in as ana@example.org"),
    ).toBeInTheDocument();
    setItem.mockRestore();
    expect(localStorage.getItem(TOKEN)).toBe("t1");
    expect(localStorage.getItem(USER)).toBe(JSON.stringify(ana));
  });
});

describe("a sign-out decided by the service", () => {
  let invoked: string[];
  function shell(label: string) {
    invoked = [];
    window.__BRELMORA_INTERNALS__ = {
      metadata: { currentWindow: { label }, currentWebview: { label } },
      invoke: async (cmd: string) => {
        invoked.push(cmd);
        return null;
      },
      transformCallback: () => 0,
      unregisterCallback: () => {},
    };
  }
  function visibility(state: "hidden" | "visible") {
    Object.defineProperty(document, "visibilityState", {
      configurable: true,
      get: () => state,
    });
  }
  afterEach(() => {
    delete window.__BRELMORA_INTERNALS__;
    Reflect.deleteProperty(document, "visibilityState");
  });

  it.each<[string, "hidden" | "visible", boolean]>([
    ["main", "hidden", true],
    ["main", "visible", false],
    ["ambra-prompt", "hidden", false],
  ])(
    "in the window %s while %s shows main: %s",
    async (label, state, shown) => {
      vi.useFakeTimers();
      shell(label);
      visibility(state);
      localStorage.setItem(TOKEN, "t1");
      localStorage.setItem(USER, JSON.stringify(ana));
      answer({ body: { success: true, user: ana } });
      renderProvider();
      await act(async () => {});
      answer({ body: { success: false, message: "révoqué" } });
      await act(async () => vi.advanceTimersByTimeAsync(30 * 60 * 1000));
      expect(screen.getByText("signed out")).toBeInTheDocument();
      expect(invoked).toEqual(shown ? ["show_main"] : []);
    },
  );

  it("at the start-up check of a hidden main window, shows it too", async () => {
    shell("main");
    visibility("hidden");
    localStorage.setItem(TOKEN, "t1");
    localStorage.setItem(USER, JSON.stringify(ana));
    answer({ body: { success: false, message: "expiré" } });
    renderProvider();
    expect(await screen.findByText("signed out")).toBeInTheDocument();
    expect(invoked).toEqual(["show_main"]);
  });
});

describe("sign-in and registration screens", () => {
  function renderScreens() {
    render(
      <MemoryRouter>
        <AuthProvider service={new AuthService()}>
          <AuthScreen />
        </AuthProvider>
      </MemoryRouter>,
    );
  }
  const user = () => userEvent.setup();

  it("a refused sign-in keeps the fields and shows the service text as text", async () => {
    answer({
      status: 500,
      body: { success: false, message: "<b>Compte bloqué</b>" },
    });
    renderScreens();
    const u = user();
    await u.type(screen.getByLabelText("Adresse email"), "ana@example.org");
    await u.type(screen.getByLabelText("Mot de passe"), "pw");
    await u.click(screen.getByRole("button", { name: "Se connecter" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "<b>Compte bloqué</b>",
    );
    expect(screen.getByLabelText("Adresse email")).toHaveValue(
      "ana@example.org",
    );
    expect(screen.getByLabelText("Mot de passe")).toHaveValue("pw");
  });

  it("a storage full of history offers its reset, after which the sign-in goes through", async () => {
    const HISTORY = "ambra-warden-history";
    localStorage.setItem(HISTORY, '[{"type":"check-in","mood":"bien"}]');
    const setItem = Storage.prototype.setItem;
    const spy = vi
      .spyOn(Storage.prototype, "setItem")
      .mockImplementation(function (this: Storage, key, value) {
        if (localStorage.getItem(HISTORY) !== null)
          throw new DOMException("full", "QuotaExceededError");
        setItem.call(this, key, value);
      });
    answer(
      { body: { success: true, token: "t1", user: ana } },
      { body: { success: true, token: "t2", user: ana } },
    );
    renderScreens();
    const u = user();
    await u.type(screen.getByLabelText("Adresse email"), "ana@example.org");
    await u.type(screen.getByLabelText("Mot de passe"), "pw");
    await u.click(screen.getByRole("button", { name: "Se connecter" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Espace de stockage plein",
    );
    await u.click(
      screen.getByRole("button", { name: "Réinitialiser l'historique" }),
    );
    await u.click(screen.getByRole("button", { name: "Réinitialiser" }));
    expect(localStorage.getItem(HISTORY)).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("status")).toHaveTextContent(
      "Historique effacé : vous pouvez vous connecter.",
    );
    await u.click(screen.getByRole("button", { name: "Se connecter" }));
    await waitFor(() => expect(localStorage.getItem(TOKEN)).toBe("t2"));
    spy.mockRestore();
  });

  it("offers no history reset for other failures", async () => {
    answer({ body: { success: false, message: "Mot de passe incorrect" } });
    renderScreens();
    const u = user();
    await u.type(screen.getByLabelText("Adresse email"), "ana@example.org");
    await u.type(screen.getByLabelText("Mot de passe"), "pw");
    await u.click(screen.getByRole("button", { name: "Se connecter" }));
    await screen.findByRole("alert");
    expect(
      screen.queryByRole("button", { name: "Réinitialiser l'historique" }),
    ).toBeNull();
  });

  it("says in French what is wrong with each field", async () => {
    renderScreens();
    const u = user();
    const email = screen.getByLabelText("Adresse email") as HTMLInputElement;
    await u.type(email, "ana");
    expect(email.checkValidity()).toBe(false);
    expect(email.validationMessage).toBe(
      "Veuillez saisir une adresse e-mail valide (par exemple vous@exemple.fr).",
    );
    await u.clear(email);
    expect(email.validationMessage).toBe("Veuillez renseigner ce champ.");
    await u.type(email, "ana@example.org");
    expect(email.checkValidity()).toBe(true);

    await u.click(
      screen.getByRole("button", {
        name: "Pas encore de compte ? Créer un compte",
      }),
    );
    for (const label of ["Mot de passe", "Confirmer le mot de passe"]) {
      const field = screen.getByLabelText(label) as HTMLInputElement;
      await u.type(field, "12345");
      expect(field.checkValidity()).toBe(false);
      expect(field.validationMessage).toBe(
        "Veuillez saisir au moins 6 caractères (vous en avez saisi 5).",
      );
      await u.type(field, "6");
      expect(field.checkValidity()).toBe(true);
    }
  });

  it("keeps the button disabled until both fields are filled", async () => {
    renderScreens();
    const button = screen.getByRole("button", { name: "Se connecter" });
    expect(button).toBeDisabled();
    await user().type(screen.getByLabelText("Adresse email"), "a@b.fr");
    expect(button).toBeDisabled();
  });

  it("registration needs 6 characters, sends both passwords, and empties the form on success", async () => {
    renderScreens();
    const u = user();
    await u.type(screen.getByLabelText("Adresse email"), "x@y.fr");
    await u.click(screen.getByText("Pas encore de compte ? Créer un compte"));
    expect(screen.getByLabelText("Adresse email")).toHaveValue("");

    // The browser's own validation stops short passwords (jsdom does not apply minlength).
    for (const label of ["Mot de passe", "Confirmer le mot de passe"]) {
      expect(screen.getByLabelText(label)).toHaveAttribute("minlength", "6");
    }
    await u.type(screen.getByLabelText("Adresse email"), "bo@example.org");
    await u.type(screen.getByLabelText("Mot de passe"), "12345");
    await u.type(screen.getByLabelText("Confirmer le mot de passe"), "12345");

    answer({ body: { success: true, message: "Compte créé" } });
    await u.type(screen.getByLabelText("Mot de passe"), "6");
    await u.type(screen.getByLabelText("Confirmer le mot de passe"), "7");
    await u.click(screen.getByRole("button", { name: "Créer mon compte" }));
    expect(await screen.findByRole("status")).toHaveTextContent("Compte créé");
    expect(sent()).toEqual([
      [
        "http://127.0.0.1:8787/register.php",
        {
          email: "bo@example.org",
          password: "123456",
          confirm_password: "123457",
        },
      ],
    ]);
    expect(screen.getByLabelText("Adresse email")).toHaveValue("");
    expect(localStorage.length).toBe(0);
  });

  async function fillRegistration(
    u: ReturnType<typeof user>,
    password: string,
    confirm: string,
  ) {
    await u.click(screen.getByText("Pas encore de compte ? Créer un compte"));
    await u.type(screen.getByLabelText("Adresse email"), "bo@example.org");
    await u.type(screen.getByLabelText("Mot de passe"), password);
    await u.type(screen.getByLabelText("Confirmer le mot de passe"), confirm);
    await u.click(screen.getByRole("button", { name: "Créer mon compte" }));
  }

  it("a refused mismatch goes away once the passwords match; another refusal stays", async () => {
    const mismatch = "Les mots de passe ne correspondent pas";
    answer({ status: 400, body: { success: false, message: mismatch } });
    renderScreens();
    const u = user();
    await fillRegistration(u, "123456", "123457");
    expect(await screen.findByRole("alert")).toHaveTextContent(mismatch);
    const confirm = screen.getByLabelText("Confirmer le mot de passe");
    await u.type(confirm, "{Backspace}8");
    expect(screen.getByRole("alert")).toHaveTextContent(mismatch);
    await u.type(confirm, "{Backspace}6");
    expect(screen.queryByRole("alert")).toBeNull();

    answer({
      status: 409,
      body: { success: false, message: "Compte existant" },
    });
    await u.click(screen.getByRole("button", { name: "Créer mon compte" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Compte existant",
    );
    await u.type(confirm, "{Backspace}6");
    expect(screen.getByRole("alert")).toHaveTextContent("Compte existant");
  });

  it("after registering, the sign-in form holds the address just registered", async () => {
    answer({ body: { success: true, message: "Compte créé" } });
    renderScreens();
    const u = user();
    await fillRegistration(u, "123456", "123456");
    expect(await screen.findByRole("status")).toHaveTextContent("Compte créé");
    await u.click(screen.getByText("Déjà un compte ? Se connecter"));
    expect(screen.getByLabelText("Adresse email")).toHaveValue(
      "bo@example.org",
    );
    expect(screen.getByLabelText("Mot de passe")).toHaveValue("");
    expect(screen.getByLabelText("Mot de passe")).toHaveFocus();
  });

  it("registration without the service shows the connection failure", async () => {
    answer(new TypeError("offline"));
    renderScreens();
    const u = user();
    await u.click(screen.getByText("Pas encore de compte ? Créer un compte"));
    await u.type(screen.getByLabelText("Adresse email"), "bo@example.org");
    await u.type(screen.getByLabelText("Mot de passe"), "123456");
    await u.type(screen.getByLabelText("Confirmer le mot de passe"), "123456");
    await u.click(screen.getByRole("button", { name: "Créer mon compte" }));
    await waitFor(() =>
      expect(screen.getByRole("alert")).toHaveTextContent(
        "Erreur de connexion. Vérifiez votre connexion internet.",
      ),
    );
    expect(console.error).toHaveBeenCalledWith(
      "Erreur d'inscription:",
      expect.anything(),
    );
  });
});

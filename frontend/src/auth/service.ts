import { ACCOUNT_SERVICE_BASE } from "../config";

export const TOKEN_KEY = "ambra_warden_token";
export const USER_KEY = "ambra_warden_user";
export const ACCESS_REVOKED = "auth:access-revoked";
const CHECK_PERIOD_MS = 30 * 60 * 1000;
/** A request still unanswered then fails like a lost network; the engine's own limit may never come. */
export const REQUEST_TIMEOUT_MS = 15_000;
export const UNANSWERED_LINE =
  "Service de comptes injoignable, session conservée:";
export const STORAGE_FULL_MESSAGE =
  "Espace de stockage plein : la session ne peut pas être enregistrée.";

export interface User {
  email: string;
  [field: string]: unknown;
}

/** The service's answer as parsed, or a failure made by the page. */
export interface AuthResult {
  success?: unknown;
  token?: unknown;
  user?: unknown;
  message?: unknown;
  [field: string]: unknown;
}

/** An answer of the account service: its status and its body, a JSON object. */
interface Reply {
  status: number;
  body: AuthResult;
}

/**
 * POSTs a JSON body to the account service and parses the answer whatever its status. It throws,
 * as a lost network does, when no answer has come within the time limit or the answer is not a
 * JSON object.
 */
async function request(
  path: string,
  body: Record<string, unknown>,
): Promise<Reply> {
  const controller = new AbortController();
  const timer = setTimeout(
    () =>
      controller.abort(
        new DOMException("Pas de réponse du service", "TimeoutError"),
      ),
    REQUEST_TIMEOUT_MS,
  );
  try {
    const response = await fetch(`${ACCOUNT_SERVICE_BASE}${path}`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
      signal: controller.signal,
    });
    const parsed: unknown = await response.json();
    if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed))
      throw new TypeError("La réponse du service n'est pas un objet JSON");
    return { status: response.status, body: parsed as AuthResult };
  } finally {
    clearTimeout(timer);
  }
}

/** The body of the service's answer, whatever its status (see `request`). */
export async function postJson(
  path: string,
  body: Record<string, unknown>,
): Promise<AuthResult> {
  return (await request(path, body)).body;
}

/**
 * A server error or "come back later" is said by whatever stands in front of the accounts
 * (a proxy, a restarting service), not a judgement of the token.
 */
function judgedNothing(status: number): boolean {
  return status >= 500 || status === 429;
}

// The failures that the page made because no judgement of the token came back.
const unanswered = new WeakSet<AuthResult>();

/**
 * Whether a verification's result says only that the service gave no answer (no network, no
 * answer in time, a body that is not JSON, a server error): the session is then neither valid
 * nor revoked, and is kept.
 */
export function isUnanswered(result: AuthResult): boolean {
  return unanswered.has(result);
}

/** A stored or received user record: an object with an e-mail text. */
function isUser(value: unknown): value is User {
  return (
    typeof value === "object" &&
    value !== null &&
    !Array.isArray(value) &&
    typeof (value as { email?: unknown }).email === "string"
  );
}

function has(value: unknown): boolean {
  return value !== undefined && value !== null;
}

export class AuthService {
  token: string | null;
  user: User | null = null;

  constructor(private readonly storage: Storage = localStorage) {
    this.token = storage.getItem(TOKEN_KEY);
  }

  async login(email: string, password: string): Promise<AuthResult> {
    let answer: AuthResult;
    try {
      answer = await postJson("/login.php", { email, password });
    } catch (error) {
      console.error("Erreur lors de la connexion:", error);
      return {
        success: false,
        message: "Erreur de connexion. Vérifiez votre connexion internet.",
      };
    }
    if (answer.success && has(answer.token)) {
      const token = String(answer.token);
      try {
        this.storage.setItem(TOKEN_KEY, token);
        if (has(answer.user))
          this.storage.setItem(USER_KEY, JSON.stringify(answer.user));
      } catch (error) {
        // A session that cannot be kept is not opened; no half of it stays stored.
        console.error("Erreur lors de l'enregistrement de la session:", error);
        this.storage.removeItem(TOKEN_KEY);
        this.storage.removeItem(USER_KEY);
        return { success: false, message: STORAGE_FULL_MESSAGE };
      }
      this.token = token;
      this.user = has(answer.user) ? (answer.user as User) : null;
    }
    return answer;
  }

  async verifyAccess(): Promise<AuthResult> {
    if (!this.token)
      return { success: false, message: "Aucun token de connexion" };
    let answer: AuthResult;
    try {
      const reply = await request("/verify.php", { token: this.token });
      if (judgedNothing(reply.status))
        throw new Error(`Le service a répondu ${reply.status}`);
      answer = reply.body;
    } catch (error) {
      console.error("Erreur lors de la vérification:", error);
      const failure = {
        success: false,
        message: "Erreur de connexion au serveur",
      };
      unanswered.add(failure);
      return failure;
    }
    if (answer.success && has(answer.user)) {
      this.user = answer.user as User;
      try {
        this.storage.setItem(USER_KEY, JSON.stringify(answer.user));
      } catch (error) {
        // Full storage: the session stays valid in memory and the stored one as it was.
        console.error("Erreur lors de l'enregistrement de la session:", error);
      }
      return answer;
    }
    this.logout();
    // The session was just cleared: never report that as a success.
    return answer.success ? { ...answer, success: false } : answer;
  }

  logout(): void {
    this.token = null;
    this.user = null;
    this.storage.removeItem(TOKEN_KEY);
    this.storage.removeItem(USER_KEY);
  }

  getCurrentUser(): User | null {
    if (this.user) return this.user;
    const text = this.storage.getItem(USER_KEY);
    if (text === null) return null;
    try {
      const parsed: unknown = JSON.parse(text);
      if (!isUser(parsed)) throw new TypeError("not a user record");
      this.user = parsed;
      return this.user;
    } catch {
      // Unreadable, or not a user record: as if nothing were stored.
      this.storage.removeItem(USER_KEY);
      return null;
    }
  }

  isLoggedIn(): boolean {
    return this.token !== null && this.getCurrentUser() !== null;
  }

  startPeriodicCheck(): void {
    setInterval(() => void this.periodicCheck(), CHECK_PERIOD_MS);
  }

  private async periodicCheck(): Promise<void> {
    if (!this.isLoggedIn()) return;
    const result = await this.verifyAccess();
    if (result.success) return;
    if (isUnanswered(result)) {
      // Not a revocation: the session is kept and checked again next time.
      console.log(UNANSWERED_LINE, result.message);
      return;
    }
    console.log("Accès révoqué:", result.message);
    window.dispatchEvent(
      new CustomEvent(ACCESS_REVOKED, {
        detail: { message: result.message },
      }),
    );
  }
}

/** The page's one session, created before anything renders. */
export const authService = new AuthService();

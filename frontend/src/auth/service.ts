import { ACCOUNT_SERVICE_BASE } from "../config";

export const TOKEN_KEY = "ambra_warden_token";
export const USER_KEY = "ambra_warden_user";
export const ACCESS_REVOKED = "auth:access-revoked";
const CHECK_PERIOD_MS = 30 * 60 * 1000;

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

/** POSTs a JSON body to the account service and parses the answer whatever its status. */
export async function postJson(
  path: string,
  body: Record<string, unknown>,
): Promise<AuthResult> {
  const response = await fetch(`${ACCOUNT_SERVICE_BASE}${path}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  const parsed: unknown = await response.json();
  // Only an object can carry an answer's fields; anything else reads as a refusal.
  return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)
    ? (parsed as AuthResult)
    : { success: false };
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
    try {
      const answer = await postJson("/login.php", { email, password });
      if (answer.success && has(answer.token)) {
        this.token = String(answer.token);
        this.user = has(answer.user) ? (answer.user as User) : null;
        this.storage.setItem(TOKEN_KEY, this.token);
        if (has(answer.user))
          this.storage.setItem(USER_KEY, JSON.stringify(answer.user));
      }
      return answer;
    } catch (error) {
      console.error("Erreur lors de la connexion:", error);
      return {
        success: false,
        message: "Erreur de connexion. Vérifiez votre connexion internet.",
      };
    }
  }

  async verifyAccess(): Promise<AuthResult> {
    if (!this.token)
      return { success: false, message: "Aucun token de connexion" };
    try {
      const answer = await postJson("/verify.php", { token: this.token });
      if (answer.success && has(answer.user)) {
        this.user = answer.user as User;
        this.storage.setItem(USER_KEY, JSON.stringify(answer.user));
        return answer;
      }
      this.logout();
      // The session was just cleared: never report that as a success.
      return answer.success ? { ...answer, success: false } : answer;
    } catch (error) {
      console.error("Erreur lors de la vérification:", error);
      return { success: false, message: "Erreur de connexion au serveur" };
    }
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
      if (!has(parsed)) return null;
      this.user = parsed as User;
      return this.user;
    } catch {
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
    if (!result.success) {
      console.log("Accès révoqué:", result.message);
      window.dispatchEvent(
        new CustomEvent(ACCESS_REVOKED, {
          detail: { message: result.message },
        }),
      );
    }
  }
}

/** The page's one session, created before anything renders. */
export const authService = new AuthService();

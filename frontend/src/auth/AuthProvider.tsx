import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { getCurrentWindow, MAIN_WINDOW, showMain } from "../shell-api";
import {
  ACCESS_REVOKED,
  UNANSWERED_LINE,
  authService,
  isUnanswered,
  type AuthResult,
  type AuthService,
  type User,
} from "./service";

export interface AuthContextValue {
  user: User | null;
  isLoggedIn: boolean;
  isLoading: boolean;
  login(email: string, password: string): Promise<AuthResult>;
  logout(): void;
}

const AuthContext = createContext<AuthContextValue | null>(null);

/**
 * A sign-out decided by the service in a hidden main window would leave reminders stopped with
 * nobody told: the window comes back with its sign-in screen.
 */
function showSignedOutMain(): void {
  if (getCurrentWindow().label !== MAIN_WINDOW) return;
  if (document.visibilityState !== "hidden") return;
  showMain().catch((error: unknown) =>
    console.error("[AmbraWarden] Erreur affichage fenêtre principale:", error),
  );
}

interface AuthProviderProps {
  children?: ReactNode;
  /** The page's session; tests pass their own. */
  service?: AuthService;
}

export function AuthProvider({
  children,
  service = authService,
}: AuthProviderProps) {
  const [user, setUser] = useState<User | null>(null);
  // The stored session is read as the provider is made: with none, the start-up check has
  // nothing to wait for, and the first frame is already the sign-in screen rather than a
  // frame of the loading screen.
  const [storedSession] = useState<User | null>(() => {
    const stored = service.getCurrentUser();
    return stored && service.isLoggedIn() ? stored : null;
  });
  const [isLoading, setIsLoading] = useState(storedSession !== null);
  const started = useRef(false);

  useEffect(() => {
    // Once per provider, also under a development double mount.
    if (started.current) return;
    started.current = true;
    if (storedSession) {
      void (async () => {
        const result = await service.verifyAccess();
        if (result.success) {
          setUser(storedSession);
        } else if (isUnanswered(result)) {
          // Offline at start: the stored session stands until the service says otherwise.
          console.log(UNANSWERED_LINE, result.message);
          setUser(storedSession);
        } else {
          console.log("Session expirée:", result.message);
          service.logout();
          showSignedOutMain();
        }
        setIsLoading(false);
      })();
    }
    service.startPeriodicCheck();
  }, [service, storedSession]);

  useEffect(() => {
    const onRevoked = (event: Event) => {
      const message = (event as CustomEvent<{ message?: unknown }>).detail
        ?.message;
      console.log("Accès révoqué détecté:", message);
      setUser(null);
      service.logout();
      showSignedOutMain();
    };
    window.addEventListener(ACCESS_REVOKED, onRevoked);
    return () => window.removeEventListener(ACCESS_REVOKED, onRevoked);
  }, [service]);

  const login = useCallback(
    async (email: string, password: string) => {
      const result = await service.login(email, password);
      if (result.success && result.user !== undefined && result.user !== null) {
        setUser(result.user as User);
      }
      return result;
    },
    [service],
  );

  const logout = useCallback(() => {
    service.logout();
    setUser(null);
  }, [service]);

  const value = useMemo(
    () => ({ user, isLoggedIn: user !== null, isLoading, login, logout }),
    [user, isLoading, login, logout],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error("useAuth must be used within an AuthProvider");
  return value;
}

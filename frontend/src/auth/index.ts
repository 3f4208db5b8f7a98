// Filled in by the sign-in work; the names are final.
import { createContext, useContext } from "react";

export interface User {
  email: string;
  [field: string]: unknown;
}

export interface AuthResult {
  success: boolean;
  message?: string;
}

export interface AuthContextValue {
  user: User | null;
  isLoggedIn: boolean;
  isLoading: boolean;
  login(email: string, password: string): Promise<AuthResult>;
  logout(): void;
}

const AuthContext = createContext<AuthContextValue | null>(null);

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error("useAuth must be used inside AuthProvider");
  return value;
}

export { AuthProvider, useAuth } from "./AuthProvider";
export type { AuthContextValue } from "./AuthProvider";
export {
  AuthService,
  authService,
  postJson,
  TOKEN_KEY,
  USER_KEY,
  ACCESS_REVOKED,
} from "./service";
export type { User, AuthResult } from "./service";
export { AuthScreen } from "./AuthScreen";
export { LoginScreen } from "./LoginScreen";
export { RegisterScreen } from "./RegisterScreen";

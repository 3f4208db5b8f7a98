import { useState } from "react";
import { LoginScreen } from "./LoginScreen";
import { RegisterScreen } from "./RegisterScreen";

export function AuthScreen() {
  const [screen, setScreen] = useState<"login" | "register">("login");
  return screen === "login" ? (
    <LoginScreen onShowRegister={() => setScreen("register")} />
  ) : (
    <RegisterScreen onShowLogin={() => setScreen("login")} />
  );
}

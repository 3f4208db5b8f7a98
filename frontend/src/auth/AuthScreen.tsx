import { useState } from "react";
import { LoginScreen } from "./LoginScreen";
import { RegisterScreen } from "./RegisterScreen";

export function AuthScreen() {
  const [screen, setScreen] = useState<"login" | "register">("login");
  // Only the address of an account just created goes across; everything else typed is dropped.
  const [registered, setRegistered] = useState("");
  return screen === "login" ? (
    <LoginScreen
      initialEmail={registered}
      onShowRegister={() => setScreen("register")}
    />
  ) : (
    <RegisterScreen
      onShowLogin={() => setScreen("login")}
      onRegistered={setRegistered}
    />
  );
}

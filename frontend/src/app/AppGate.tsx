import { useCallback } from "react";
import { useLocation } from "react-router";
import { AuthScreen, useAuth } from "../auth";
import { MoodPrompt } from "../prompt";
import { SettingsProvider } from "../settings";
import { getCurrentWindow } from "../shell-api";
import { AppShell } from "./AppShell";

export function AppGate() {
  const { pathname } = useLocation();
  const { isLoggedIn, isLoading } = useAuth();
  const closeWindow = useCallback(() => {
    getCurrentWindow()
      .close()
      .catch((error: unknown) =>
        console.error("[AmbraWarden] Erreur fermeture fenêtre:", error),
      );
  }, []);

  if (pathname === "/prompt") {
    return (
      <div className="m-0 min-h-0 bg-transparent p-0">
        <MoodPrompt open onClose={closeWindow} noOverlay />
      </div>
    );
  }
  if (isLoading) {
    return (
      <div className="flex min-h-screen flex-col items-center justify-center gap-4 bg-gradient-to-br from-blue-50 to-indigo-100 text-zinc-700 dark:from-slate-900 dark:to-indigo-950 dark:text-zinc-200">
        <div
          aria-hidden="true"
          className="h-12 w-12 animate-spin rounded-full border-4 border-blue-600 border-t-transparent"
        />
        <p>Vérification de l'accès...</p>
      </div>
    );
  }
  if (isLoggedIn) {
    return (
      <SettingsProvider>
        <AppShell />
      </SettingsProvider>
    );
  }
  return <AuthScreen />;
}

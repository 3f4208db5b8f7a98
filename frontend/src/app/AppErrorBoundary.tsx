import { Component, type ErrorInfo, type ReactNode } from "react";
import { HistoryResetOffer } from "../history";

interface Props {
  children?: ReactNode;
  /** Loads the page again; tests pass their own. */
  reload?: () => void;
}

interface State {
  failed: boolean;
}

function reloadPage(): void {
  window.location.reload();
}

/** What the window shows instead of a blank page when its rendering threw. */
export function AppFailure({ reload = reloadPage }: { reload?: () => void }) {
  return (
    <div
      role="alert"
      className="flex min-h-screen items-center justify-center bg-gradient-to-br from-blue-50 to-indigo-100 p-4 text-zinc-900 dark:from-slate-900 dark:to-indigo-950 dark:text-zinc-100"
    >
      <div className="w-full max-w-md space-y-4 rounded-2xl bg-white p-6 shadow-lg dark:bg-zinc-900">
        <h1 className="text-xl font-bold">Brelmora</h1>
        <p>Une erreur a empêché l'affichage de cette page.</p>
        <p className="text-sm text-zinc-600 dark:text-zinc-300">
          Rechargez la page. Si l'erreur revient à chaque démarrage, elle peut
          venir de l'historique enregistré : le réinitialiser l'efface.
        </p>
        <div className="flex flex-wrap items-start gap-2">
          <button
            type="button"
            onClick={reload}
            className="rounded-lg bg-blue-600 px-3 py-2 text-sm font-medium text-white hover:bg-blue-700"
          >
            Recharger
          </button>
          <HistoryResetOffer onReset={reload} />
        </div>
      </div>
    </div>
  );
}

/** The app's root boundary: one throw in rendering never leaves the window blank. */
export class AppErrorBoundary extends Component<Props, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(
      "[App] Erreur d'affichage:",
      error,
      info.componentStack ?? "",
    );
  }

  render() {
    return this.state.failed ? (
      <AppFailure reload={this.props.reload} />
    ) : (
      this.props.children
    );
  }
}

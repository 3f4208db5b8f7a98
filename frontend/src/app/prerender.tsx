import { renderToString } from "react-dom/server";
import { MemoryRouter } from "react-router";
import App from "./App";
import { AppErrorBoundary } from "./AppErrorBoundary";

/**
 * The main window's first screen for a start without a stored session, as the page renders it
 * at "/": the build writes it into the document so that it is drawn before the script runs.
 * Rendered from the components themselves, it cannot differ from the screen that replaces it.
 */
export function renderSignedOutStart(): string {
  return renderToString(
    <AppErrorBoundary>
      <MemoryRouter initialEntries={["/"]}>
        <App />
      </MemoryRouter>
    </AppErrorBoundary>,
  );
}

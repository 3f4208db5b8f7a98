import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { HashRouter } from "react-router";
import App from "./app/App";
import { AppErrorBoundary } from "./app/AppErrorBoundary";
import { logUncaughtErrors } from "./app/pageErrors";
import { keepTypedInput } from "./app/typedInput";
import "./index.css";

logUncaughtErrors();

const container = document.getElementById("root")!;

function start(): void {
  // Keys typed into the sign-in screen of the document before the module ran are not lost.
  const restoreTypedInput = keepTypedInput(container);
  const root = createRoot(container, {
    // The root's boundary logs what it catches, with the components' path.
    onCaughtError: () => {},
  });
  // The first screen is drawn while the module runs, not in a task queued behind the
  // document's own start-up work; it replaces the sign-in screen the document may carry in the
  // same task.
  flushSync(() =>
    root.render(
      <StrictMode>
        <AppErrorBoundary>
          <HashRouter>
            <App />
          </HashRouter>
        </AppErrorBoundary>
      </StrictMode>,
    ),
  );
  restoreTypedInput();
}

// The sign-in screen the document carries is drawn first; the page takes over after that frame.
if (container.firstElementChild !== null)
  requestAnimationFrame(() => setTimeout(start, 0));
else start();

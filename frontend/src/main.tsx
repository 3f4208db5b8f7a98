import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { HashRouter } from "react-router";
import App from "./app/App";
import "./index.css";

const root = createRoot(document.getElementById("root")!);
// The first screen is drawn while the module runs, not in a task queued behind the document's
// own start-up work.
flushSync(() =>
  root.render(
    <StrictMode>
      <HashRouter>
        <App />
      </HashRouter>
    </StrictMode>,
  ),
);

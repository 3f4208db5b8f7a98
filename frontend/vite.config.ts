/// <reference types="vitest/config" />
import { createServer, defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

const SIGNED_OUT_START = "<!--signed-out-start-->";

/** An empty storage for the render at build time: the page's stores read it as they are made. */
function emptyStorage(): Storage {
  return {
    length: 0,
    clear: () => undefined,
    getItem: () => null,
    key: () => null,
    removeItem: () => undefined,
    setItem: () => undefined,
  };
}

/**
 * Writes the signed-out start's screen into the document, rendered from the page's own
 * components (src/app/prerender.tsx), so that the window draws it before the module has run.
 */
function signedOutStart(): Plugin {
  return {
    name: "brelmora-signed-out-start",
    apply: "build",
    async transformIndexHtml(html) {
      if (!html.includes(SIGNED_OUT_START))
        throw new Error(`index.html has no ${SIGNED_OUT_START} in its root`);
      const server = await createServer({
        // The page build runs in this folder: it is the server's root.
        configFile: false,
        logLevel: "error",
        appType: "custom",
        server: { middlewareMode: true, hmr: false, ws: false },
        plugins: [react()],
      });
      const global = globalThis as { localStorage?: Storage };
      const saved = global.localStorage;
      global.localStorage = emptyStorage();
      try {
        const module = await server.ssrLoadModule("/src/app/prerender.tsx");
        const markup = (module.renderSignedOutStart as () => string)();
        return html.replace(SIGNED_OUT_START, markup);
      } finally {
        global.localStorage = saved;
        await server.close();
      }
    },
  };
}

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), signedOutStart()],
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    restoreMocks: true,
    // A ceiling for a stuck test, not a measure: the heaviest tests take about 2 s of one core
    // here (their first render and role query included), several times that beside other work.
    testTimeout: 20_000,
  },
});

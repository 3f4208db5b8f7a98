/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss()],
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    restoreMocks: true,
    // A ceiling for a stuck test, not a measure: the heaviest tests take about 2 s of one core
    // here (their first render and role query included), several times that beside other work.
    testTimeout: 20_000,
  },
});

// Bench configuration: the pages' own root and environment, with this folder as the place to
// look for bench files (it lies outside the pages' root, so the dev server must allow it).
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const frontend = fileURLToPath(new URL("../../frontend/", import.meta.url));
const repo = fileURLToPath(new URL("../../", import.meta.url));

export default {
  root: frontend,
  server: { fs: { allow: [repo] } },
  test: {
    environment: "jsdom",
    dir: here,
    include: [],
    benchmark: { include: ["**/*.bench.ts"] },
  },
};

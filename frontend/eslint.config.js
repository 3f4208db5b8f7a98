import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// The pages' floors, lowest first: shared code imports only shared code, a feature imports
// shared code and other features, the application (app/ and the entry) imports them all.
const FEATURES = [
  "auth",
  "exercises",
  "history",
  "onboarding",
  "prompt",
  "settings",
  "timer",
];
const SHARED = [
  "src/components/**",
  "src/shell-api/**",
  "src/test/**",
  "src/clock.ts",
  "src/config.ts",
];

const folder = (name) => [`**/${name}`, `**/${name}/**`];
const application = {
  group: [...folder("app"), "**/main", "**/main.tsx"],
  message:
    "Only the application (app/, main.tsx) imports from app/ and the entry.",
};
const features = {
  group: FEATURES.flatMap(folder),
  message:
    "Shared code (components/, shell-api/, clock, config) imports no feature.",
};

export default tseslint.config(
  { ignores: ["dist", "coverage", "node_modules"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/no-unused-vars": [
        "error",
        {
          argsIgnorePattern: "^_",
          varsIgnorePattern: "^_",
          ignoreRestSiblings: true,
        },
      ],
    },
  },
  {
    files: FEATURES.map((name) => `src/${name}/**`),
    rules: {
      "no-restricted-imports": ["error", { patterns: [application] }],
    },
  },
  {
    files: SHARED,
    rules: {
      "no-restricted-imports": ["error", { patterns: [application, features] }],
    },
  },
);

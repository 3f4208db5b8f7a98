export { MoodPrompt, PROMPT_OPTIONS, PROMPT_TIMEOUT_MS } from "./MoodPrompt";
export type { Mood } from "./MoodPrompt";

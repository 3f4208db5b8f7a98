import type { StoredEntry } from "./types";

export type EntryColor =
  "emerald" | "green" | "red" | "amber" | "orange" | "purple" | "gray" | "zinc";

/**
 * A stored value as text, never through its own methods: a stored object may carry a
 * `toString` that is no function, and `String()` of it throws.
 */
export function storedText(value: unknown): string {
  if (typeof value === "string") return value;
  if (value === null || typeof value !== "object") return String(value);
  try {
    return JSON.stringify(value);
  } catch {
    return "";
  }
}

/** Local time of day, HH:MM on the 24-hour clock; "--:--" for anything but a date text. */
export function formatTime(timestamp: unknown): string {
  if (typeof timestamp !== "string") return "--:--";
  const date = new Date(timestamp);
  if (Number.isNaN(date.getTime())) return "--:--";
  const hours = String(date.getHours()).padStart(2, "0");
  const minutes = String(date.getMinutes()).padStart(2, "0");
  return `${hours}:${minutes}`;
}

const COMPLETED_ICONS: Record<string, string> = {
  eyes: "👀",
  breathing: "🫁",
  mobility: "🤸",
};

function own(table: Record<string, string>, key: unknown): string | undefined {
  return typeof key === "string" && Object.hasOwn(table, key)
    ? table[key]
    : undefined;
}

export function entryIcon(entry: StoredEntry): string {
  switch (entry.type) {
    case "check-in":
      if (entry.mood === "bien") return "✅";
      if (entry.mood === "ignore") return "❌";
      return "⚠️";
    case "exercise-completed":
      return own(COMPLETED_ICONS, entry.exerciseKind) ?? "✅";
    case "exercise-cancelled":
      return "❌";
    case "exercise-snoozed":
      return "⏰";
    case "wellbeing-snoozed":
      return "⏱️";
    default:
      return "📝";
  }
}

const KIND_NAMES: Record<string, string> = {
  eyes: "exercice des yeux",
  breathing: "exercice de respiration",
  mobility: "exercice de mobilité",
};

const MOOD_TEXTS: Record<string, string> = {
  bien: "Je me sens bien !",
  yeux: "Yeux fatigués signalés",
  stress: "Stressé·e signalé",
  tete: "Tensions corporelles signalées",
  ignore: "Instant bien-être ignoré",
};

function kindName(entry: StoredEntry): string {
  return own(KIND_NAMES, entry.exerciseKind) ?? "exercice";
}

export function describeEntry(entry: StoredEntry): string {
  switch (entry.type) {
    case "check-in":
      return `Instant bien-être : ${own(MOOD_TEXTS, entry.mood) ?? storedText(entry.mood)}`;
    case "exercise-completed":
      return `${kindName(entry)} terminé${entry.source === "prompt" ? " (recommandé)" : " (spontané)"}`;
    case "exercise-cancelled":
      return `${kindName(entry)} annulé`;
    case "exercise-snoozed":
      return `${kindName(entry)} reporté`;
    case "wellbeing-snoozed":
      return `Instant bien-être reporté de ${storedText(entry.snoozeMinutes)} min`;
    default:
      return `Événement : ${storedText(entry.type)}`;
  }
}

export function entryColor(entry: StoredEntry): EntryColor {
  switch (entry.type) {
    case "check-in":
      if (entry.mood === "bien") return "emerald";
      if (entry.mood === "ignore") return "red";
      return "amber";
    case "exercise-completed":
      return "emerald";
    case "exercise-cancelled":
      return "red";
    case "exercise-snoozed":
      return "amber";
    case "wellbeing-snoozed":
      return "orange";
    default:
      return "zinc";
  }
}

/** Tailwind text classes per colour: shade 600 in the light scheme, 400 in the dark one. */
export const COLOR_TEXT_CLASS: Record<EntryColor, string> = {
  emerald: "text-emerald-600 dark:text-emerald-400",
  green: "text-green-600 dark:text-green-400",
  red: "text-red-600 dark:text-red-400",
  amber: "text-amber-600 dark:text-amber-400",
  orange: "text-orange-600 dark:text-orange-400",
  purple: "text-purple-600 dark:text-purple-400",
  gray: "text-gray-600 dark:text-gray-400",
  zinc: "text-zinc-600 dark:text-zinc-400",
};

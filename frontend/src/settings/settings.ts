export interface Settings {
  days: number[];
  start: string;
  end: string;
  interval: number;
  variabilitePct: number;
  /** Members another writer left in the stored record are kept and written back. */
  [member: string]: unknown;
}

export const STORAGE_KEY = "brelmora-settings";

export const DEFAULT_SETTINGS: Settings = Object.freeze({
  days: [1, 2, 3, 4, 5],
  start: "09:00",
  end: "18:00",
  interval: 30,
  variabilitePct: 10,
}) as Settings;

export const RESET_SETTINGS: Settings = Object.freeze({
  ...DEFAULT_SETTINGS,
  interval: 15,
}) as Settings;

const DEFAULT_INTERVAL = 30;

export function validateInterval(value: unknown): number {
  if (
    typeof value === "number" &&
    !Number.isNaN(value) &&
    value >= 1 &&
    value <= 120
  ) {
    return value;
  }
  console.warn(
    "[AmbraWarden] Intervalle invalide, utilisation de la valeur par défaut",
  );
  return DEFAULT_INTERVAL;
}

function isDayList(value: unknown): value is number[] {
  return Array.isArray(value) && value.every((day) => typeof day === "number");
}

/**
 * The record at start: defaults when nothing usable is stored. Missing or mistyped schedule
 * members fall back to their defaults so the schedule test and the page always get a list and
 * two texts; other members pass unchanged.
 */
export function loadSettings(storage: Storage = localStorage): Settings {
  let text: string | null;
  try {
    text = storage.getItem(STORAGE_KEY);
  } catch (error) {
    console.log(
      "[AmbraWarden] Erreur lors du chargement des paramètres:",
      error,
    );
    return { ...DEFAULT_SETTINGS };
  }
  if (!text) {
    console.log(
      `[AmbraWarden] Aucun paramètre sauvegardé (clé: ${STORAGE_KEY})`,
    );
    return { ...DEFAULT_SETTINGS };
  }
  try {
    const parsed: unknown = JSON.parse(text);
    if (
      typeof parsed !== "object" ||
      parsed === null ||
      Array.isArray(parsed)
    ) {
      throw new TypeError("stored settings are not an object");
    }
    const stored = parsed as Record<string, unknown>;
    const record: Settings = {
      ...DEFAULT_SETTINGS,
      ...stored,
      days: isDayList(stored.days)
        ? [...stored.days]
        : [...DEFAULT_SETTINGS.days],
      start:
        typeof stored.start === "string"
          ? stored.start
          : DEFAULT_SETTINGS.start,
      end: typeof stored.end === "string" ? stored.end : DEFAULT_SETTINGS.end,
      interval: validateInterval(stored.interval),
    };
    console.log(
      "[AmbraWarden] Paramètres chargés avec succès. Intervalle:",
      record.interval,
    );
    return record;
  } catch (error) {
    console.log(
      "[AmbraWarden] Erreur lors du chargement des paramètres:",
      error,
    );
    return { ...DEFAULT_SETTINGS };
  }
}

/** Validates the interval and writes the record; returns the record that becomes current. */
export function saveSettings(
  next: Settings,
  storage: Storage = localStorage,
): Settings {
  const record: Settings = {
    ...next,
    interval: validateInterval(next.interval),
  };
  console.log(
    "[AmbraWarden] Sauvegarde des paramètres. Intervalle:",
    record.interval,
  );
  try {
    storage.setItem(STORAGE_KEY, JSON.stringify(record));
  } catch (error) {
    console.log(
      "[AmbraWarden] Erreur lors de la sauvegarde des paramètres:",
      error,
    );
  }
  return record;
}

/**
 * The running countdown kept in the page's session storage, so that a reload of the page (its
 * web process lost, "Recharger") goes on with the same deadline instead of a full interval.
 * Session storage lives as long as the window: a new start of the program begins afresh.
 */

export const SAVED_COUNTDOWN_KEY = "brelmora-countdown";

// The longest countdown there is: an interval of 120 minutes.
const MAX_SECONDS = 120 * 60;

export interface SavedCountdown {
  startTime: number;
  totalDuration: number;
  timeLeft: number;
  isPaused: boolean;
  pausedTime: number | undefined;
  isSnoozed: boolean;
}

function storage(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

function isWholeSeconds(value: unknown, max: number): value is number {
  return (
    Number.isInteger(value) &&
    (value as number) >= 0 &&
    (value as number) <= max
  );
}

/** The stored countdown when it is one this page could have written; anything else is null. */
export function parseSavedCountdown(
  text: string | null,
): SavedCountdown | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value))
    return null;
  const v = value as Record<string, unknown>;
  if (
    !Number.isFinite(v.startTime) ||
    !isWholeSeconds(v.totalDuration, MAX_SECONDS) ||
    v.totalDuration === 0 ||
    !isWholeSeconds(v.timeLeft, v.totalDuration as number) ||
    typeof v.isPaused !== "boolean" ||
    typeof v.isSnoozed !== "boolean" ||
    (v.pausedTime !== null && !Number.isFinite(v.pausedTime))
  )
    return null;
  return {
    startTime: v.startTime as number,
    totalDuration: v.totalDuration as number,
    timeLeft: v.timeLeft as number,
    isPaused: v.isPaused,
    pausedTime: v.pausedTime === null ? undefined : (v.pausedTime as number),
    isSnoozed: v.isSnoozed,
  };
}

export function loadSavedCountdown(): SavedCountdown | null {
  const store = storage();
  let text: string | null = null;
  try {
    text = store?.getItem(SAVED_COUNTDOWN_KEY) ?? null;
  } catch {
    return null;
  }
  const saved = parseSavedCountdown(text);
  if (text !== null && saved === null) {
    console.warn(
      "[Timer] Compte à rebours enregistré illisible, nouvel intervalle",
    );
    clearSavedCountdown();
  }
  return saved;
}

export function saveCountdown(countdown: SavedCountdown): void {
  const text = JSON.stringify({
    startTime: countdown.startTime,
    totalDuration: countdown.totalDuration,
    timeLeft: countdown.timeLeft,
    isPaused: countdown.isPaused,
    pausedTime: countdown.pausedTime ?? null,
    isSnoozed: countdown.isSnoozed,
  });
  try {
    storage()?.setItem(SAVED_COUNTDOWN_KEY, text);
  } catch {
    // A full storage only costs the deadline at the next reload.
  }
}

export function clearSavedCountdown(): void {
  try {
    storage()?.removeItem(SAVED_COUNTDOWN_KEY);
  } catch {
    // Nothing to do: the next reload then finds what is there and checks it.
  }
}

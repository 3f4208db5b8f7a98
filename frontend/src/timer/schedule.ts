import { now } from "../clock";

/** Minute of the day of an "HH:MM" text, or NaN when it does not hold two numbers. */
function minuteOfDay(text: string): number {
  const pieces = String(text).split(":");
  if (pieces.length < 2 || pieces[0].trim() === "" || pieces[1].trim() === "")
    return NaN;
  return Number(pieces[0]) * 60 + Number(pieces[1]);
}

/** Whether the current local moment lies within the working days and hours. */
export function isWithinSchedule(
  days: readonly number[],
  start: string,
  end: string,
): boolean {
  const date = new Date(now());
  const weekday = date.getDay() === 0 ? 7 : date.getDay();
  if (!days.includes(weekday)) return false;
  const current = date.getHours() * 60 + date.getMinutes();
  const from = minuteOfDay(start);
  const to = minuteOfDay(end);
  // NaN compares false, so a malformed text means never inside.
  return from <= current && current < to;
}

/** MM:SS with at least two digits each; there is no hour field. */
export function formatCountdown(seconds: number): string {
  const minutes = Math.floor(seconds / 60);
  const rest = seconds % 60;
  return `${String(minutes).padStart(2, "0")}:${String(rest).padStart(2, "0")}`;
}

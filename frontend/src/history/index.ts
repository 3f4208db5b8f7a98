export { HistoryStore, historyStore, HISTORY_UPDATED } from "./store";
export { useHistoryActions, useHistoryLog } from "./useHistoryLog";
export { calculateDayStats } from "./stats";
export {
  StorageFullBanner,
  useStorageFull,
  checkStorageRoom,
  STORAGE_FULL_TEXT,
} from "./storageRoom";
export {
  formatTime,
  entryIcon,
  describeEntry,
  entryColor,
  COLOR_TEXT_CLASS,
} from "./describe";
export type { EntryColor } from "./describe";
export { HistoryResetOffer, HistoryResetQuestion } from "./HistoryResetOffer";
export { ActivityList, ActivityRow, entryKey } from "./ActivityList";
export type {
  HistoryEntry,
  HistoryEntryType,
  StoredEntry,
  CheckInEntry,
  ExerciseEntry,
  ExerciseSnoozedEntry,
  WellbeingSnoozedEntry,
  ExerciseKind,
  ExerciseSource,
  DayStats,
} from "./types";

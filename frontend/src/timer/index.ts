export { useBreakTimer } from "./useBreakTimer";
export type { BreakTimer, Countdown } from "./useBreakTimer";
export { isWithinSchedule, formatCountdown } from "./schedule";
export { DashboardCard, Card } from "./DashboardCard";
export { TodayActivity } from "./TodayActivity";
export { StatTile } from "./StatTile";

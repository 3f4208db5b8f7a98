export { HistoryPage } from "./HistoryPage";
export { StatCard } from "./StatCard";
export {
  HISTORY_PERIODS,
  analyzeResponses,
  computeHistoryView,
  formatDayHeading,
  formatDecimal,
} from "./compute";

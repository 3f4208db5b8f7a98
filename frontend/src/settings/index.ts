export { SettingsProvider, useSettings } from "./SettingsProvider";
export {
  validateInterval,
  DEFAULT_SETTINGS,
  RESET_SETTINGS,
  STORAGE_KEY as SETTINGS_STORAGE_KEY,
  loadSettings,
} from "./settings";
export type { Settings } from "./settings";
export { SettingsPage } from "./SettingsPage";
export { SettingsSection, TwoColumns, LabeledInput } from "./parts";

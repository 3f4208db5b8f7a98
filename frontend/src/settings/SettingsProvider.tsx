import {
  createContext,
  useCallback,
  useContext,
  useMemo,
  useState,
  type ReactNode,
} from "react";
import { loadSettings, saveSettings, type Settings } from "./settings";

interface SettingsContextValue {
  settings: Settings;
  setSettings(next: Settings): void;
}

const SettingsContext = createContext<SettingsContextValue | null>(null);

export function SettingsProvider({ children }: { children?: ReactNode }) {
  const [settings, setCurrent] = useState<Settings>(() => loadSettings());
  const setSettings = useCallback(
    (next: Settings) => setCurrent(saveSettings(next)),
    [],
  );
  const value = useMemo(
    () => ({ settings, setSettings }),
    [settings, setSettings],
  );
  return (
    <SettingsContext.Provider value={value}>
      {children}
    </SettingsContext.Provider>
  );
}

export function useSettings(): SettingsContextValue {
  const value = useContext(SettingsContext);
  if (!value)
    throw new Error("useSettings must be used within a SettingsProvider");
  return value;
}

import { useEffect, useRef, useState } from "react";
import { Button, Toggle } from "../components";
import { RESET_SETTINGS } from "./settings";
import { useSettings } from "./SettingsProvider";
import { LabeledInput, SettingsSection, TwoColumns } from "./parts";

interface SettingsPageProps {
  paused: boolean;
  onTogglePaused: (paused: boolean) => void;
  onSave?: () => void;
}

const DAYS: ReadonlyArray<[label: string, day: number]> = [
  ["Lun", 1],
  ["Mar", 2],
  ["Mer", 3],
  ["Jeu", 4],
  ["Ven", 5],
  ["Sam", 6],
  ["Dim", 7],
];

const PRESETS = [5, 15, 30, 45];
const TIME_PATTERN = /^\d{2}:\d{2}$/;
const SAVE_DELAY_MS = 300;
const SAVED_NOTICE_MS = 2000;

type SaveState = "idle" | "saving" | "saved";

/**
 * The custom interval field's minutes: its digits only, read as a number; null when they give
 * no interval of 1..120, which then stays a draft and changes nothing stored.
 */
export function parseCustomInterval(text: string): number | null {
  const digits = text.replace(/\D/g, "");
  const value = digits === "" ? 0 : Number(digits);
  return value >= 1 && value <= 120 ? value : null;
}

/**
 * What a field shows: the stored value, or what the user is typing until it is valid. A new
 * stored value (a preset, "Réinitialiser") replaces the draft.
 */
function useDraft(stored: string) {
  const [draft, setDraft] = useState(stored);
  const [seen, setSeen] = useState(stored);
  if (stored !== seen) {
    setSeen(stored);
    setDraft(stored);
  }
  return [draft, setDraft] as const;
}

const INTERVAL_HINT_ID = "custom-interval-hint";

const invalidField =
  "border-red-500 ring-1 ring-red-500 dark:border-red-500 dark:ring-red-500";

export function toggleDay(days: readonly number[], day: number): number[] {
  return days.includes(day)
    ? days.filter((d) => d !== day)
    : [...days, day].sort((a, b) => a - b);
}

const chosen = "bg-zinc-900 text-white dark:bg-zinc-100 dark:text-zinc-900";
const outlined = "border border-zinc-300 dark:border-zinc-700";

export function SettingsPage({
  paused,
  onTogglePaused,
  onSave,
}: SettingsPageProps) {
  const { settings, setSettings } = useSettings();
  const [saveState, setSaveState] = useState<SaveState>("idle");
  const onSaveRef = useRef(onSave);
  onSaveRef.current = onSave;

  console.log("[AmbraWarden] Settings form:", settings);

  useEffect(() => {
    if (saveState !== "saved") return;
    const timer = setTimeout(() => setSaveState("idle"), SAVED_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [saveState]);

  const [startDraft, setStartDraft] = useDraft(settings.start);
  const [endDraft, setEndDraft] = useDraft(settings.end);
  const [intervalDraft, setIntervalDraft] = useDraft(String(settings.interval));
  const startValid = TIME_PATTERN.test(startDraft);
  const endValid = TIME_PATTERN.test(endDraft);
  const intervalValid = parseCustomInterval(intervalDraft) !== null;

  // What the fields show must be what is stored before it can be saved.
  const valid =
    settings.days.length > 0 &&
    TIME_PATTERN.test(settings.start) &&
    TIME_PATTERN.test(settings.end) &&
    settings.interval >= 1 &&
    startValid &&
    endValid &&
    intervalValid;

  // A time field applies its value once it is a whole HH:MM; a cleared or half-typed one
  // stays a draft, shown invalid.
  const changeTime = (member: "start" | "end", value: string) => {
    (member === "start" ? setStartDraft : setEndDraft)(value);
    if (TIME_PATTERN.test(value)) setSettings({ ...settings, [member]: value });
  };

  const setInterval = (minutes: number) =>
    setSettings({ ...settings, interval: minutes });

  const save = () => {
    if (!valid || saveState === "saving") return;
    setSaveState("saving");
    console.log("[AmbraWarden] Sauvegarde des paramètres:", settings);
    // The restart runs even when the page closes meanwhile, so the timer is not tied to it.
    setTimeout(() => {
      onSaveRef.current?.();
      setSaveState("saved");
    }, SAVE_DELAY_MS);
  };

  return (
    <div className="space-y-4">
      <SettingsSection title="Statut">
        <div className="flex items-center justify-between">
          <span>Mettre en pause</span>
          <div className="flex items-center gap-2">
            <span className="text-sm">{paused ? "En pause" : "Actif"}</span>
            <Toggle checked={paused} onChange={onTogglePaused} />
          </div>
        </div>
      </SettingsSection>

      <SettingsSection title="Jours de travail">
        <div className="flex flex-wrap gap-2">
          {DAYS.map(([label, day]) => (
            <button
              key={day}
              type="button"
              aria-pressed={settings.days.includes(day)}
              className={`h-9 rounded-md px-3 text-sm ${settings.days.includes(day) ? chosen : outlined}`}
              onClick={() =>
                setSettings({
                  ...settings,
                  days: toggleDay(settings.days, day),
                })
              }
            >
              {label}
            </button>
          ))}
        </div>
      </SettingsSection>

      <SettingsSection title="Horaires">
        <TwoColumns
          left={
            <LabeledInput
              label="Début"
              type="time"
              value={startDraft}
              aria-invalid={!startValid}
              className={startValid ? "" : invalidField}
              onChange={(event) => changeTime("start", event.target.value)}
            />
          }
          right={
            <LabeledInput
              label="Fin"
              type="time"
              value={endDraft}
              aria-invalid={!endValid}
              className={endValid ? "" : invalidField}
              onChange={(event) => changeTime("end", event.target.value)}
            />
          }
        />
      </SettingsSection>

      <SettingsSection title="Temps entre les pauses">
        <div className="grid grid-cols-2 gap-2 sm:grid-cols-4">
          {PRESETS.map((minutes) => (
            <button
              key={minutes}
              type="button"
              aria-pressed={settings.interval === minutes}
              className={`h-9 rounded-md text-sm ${settings.interval === minutes ? chosen : outlined}`}
              onClick={() => {
                console.log("[AmbraWarden] Changement d'intervalle:", minutes);
                setInterval(minutes);
              }}
            >
              {`${minutes} min`}
            </button>
          ))}
        </div>
        <div className="mt-3 flex items-end gap-3">
          <div className="w-40 shrink-0">
            <LabeledInput
              label="Personnalisé (minutes)"
              type="number"
              min={1}
              max={120}
              value={intervalDraft}
              aria-invalid={!intervalValid}
              aria-describedby={intervalValid ? undefined : INTERVAL_HINT_ID}
              className={intervalValid ? "" : invalidField}
              onChange={(event) => {
                setIntervalDraft(event.target.value);
                const minutes = parseCustomInterval(event.target.value);
                if (minutes === null) return;
                console.log("[AmbraWarden] Nouvel intervalle:", minutes);
                setInterval(minutes);
              }}
            />
          </div>
          {!intervalValid && (
            <p
              id={INTERVAL_HINT_ID}
              className="pb-2 text-sm text-red-600 dark:text-red-400"
            >
              Entre 1 et 120 minutes
            </p>
          )}
        </div>
      </SettingsSection>

      <div className="flex justify-end gap-2">
        <Button
          variant="ghost"
          className="border border-zinc-300 dark:border-zinc-700"
          onClick={() =>
            setSettings({ ...RESET_SETTINGS, days: [...RESET_SETTINGS.days] })
          }
        >
          Réinitialiser
        </Button>
        <Button
          disabled={!valid || saveState === "saving"}
          onClick={save}
          className={
            saveState === "saving"
              ? "disabled:opacity-75"
              : saveState === "saved"
                ? "bg-green-600 text-white hover:bg-green-600 dark:bg-green-600 dark:text-white"
                : ""
          }
        >
          {saveState === "saving" ? (
            <>
              <span className="mr-1 inline-block animate-spin">⟳</span>
              Enregistrement...
            </>
          ) : saveState === "saved" ? (
            <>
              <span className="mr-1">✓</span>
              Enregistré !
            </>
          ) : (
            "Enregistrer"
          )}
        </Button>
      </div>
      {saveState === "saved" && (
        <p
          role="status"
          className="text-right text-sm text-green-600 dark:text-green-400"
        >
          <span className="mr-1">✓</span>
          Paramètres enregistrés avec succès !
        </p>
      )}
    </div>
  );
}

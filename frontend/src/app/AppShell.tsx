import { useCallback, useState } from "react";
import { Route, Routes, useLocation } from "react-router";
import { useAuth, type User } from "../auth";
import { Layout, NavTab, Toggle } from "../components";
import {
  BreathingExercise,
  ExercisesPage,
  EyesExercise,
  MobilityExercise,
  type ExerciseKind,
} from "../exercises";
import { StorageFullBanner, useHistoryActions } from "../history";
import { HistoryPage } from "../history/page";
import { OnboardingTutorial, useTutorialFlag } from "../onboarding";
import { SettingsPage } from "../settings";
import { DashboardCard, useBreakTimer } from "../timer";
import { usePromptEvents } from "./usePromptEvents";

export const NAV_ITEMS = [
  { label: "Dashboard", path: "/" },
  { label: "Historique", path: "/history" },
  { label: "Exercices", path: "/exercises" },
  { label: "Réglages", path: "/settings" },
] as const;

function emailOf(user: User | null): string {
  return typeof user?.email === "string" ? user.email : "";
}

export function AppShell() {
  const { user, logout } = useAuth();
  const { pathname } = useLocation();
  const timer = useBreakTimer();
  const { addCheckIn } = useHistoryActions();
  const [activeExercise, setActiveExercise] = useState<ExerciseKind | null>(
    null,
  );
  const [fromPrompt, setFromPrompt] = useState(false);

  usePromptEvents({
    timer,
    addCheckIn,
    openExercise: (kind) => {
      setFromPrompt(true);
      timer.startExercise();
      setActiveExercise(kind);
    },
  });

  const email = emailOf(user);
  const tutorial = useTutorialFlag(email, user !== null);

  const startManual = (kind: ExerciseKind) => {
    timer.startExercise();
    setActiveExercise(kind);
  };

  const { stopExercise } = timer;
  const closeExercise = useCallback(() => {
    stopExercise();
    setActiveExercise(null);
    setFromPrompt(false);
  }, [stopExercise]);

  const source = fromPrompt ? "prompt" : "manual";

  return (
    <Layout>
      <header className="mb-6 flex flex-wrap items-center justify-between gap-3">
        <div>
          <h1 className="text-xl font-bold">Brelmora</h1>
          <p className="text-xs text-zinc-500 dark:text-zinc-400">{`Connecté : ${email}`}</p>
        </div>
        <nav className="flex gap-1">
          {NAV_ITEMS.map((item) => (
            <NavTab
              key={item.path}
              label={item.label}
              to={item.path}
              isActive={pathname === item.path}
            />
          ))}
        </nav>
        <div className="flex items-center gap-2">
          <span className="text-sm">Pause</span>
          <Toggle
            checked={timer.paused}
            onChange={timer.setPaused}
            disabled={timer.isOutOfSchedule}
          />
          <button
            type="button"
            title="Relancer le tutoriel"
            onClick={tutorial.restart}
            className="rounded-md bg-blue-100 px-2 py-1 text-xs text-blue-800 hover:bg-blue-200 dark:bg-blue-950 dark:text-blue-200"
          >
            🎓 Tuto
          </button>
          <button
            type="button"
            title="Se déconnecter"
            onClick={logout}
            className="rounded-md bg-red-100 px-2 py-1 text-xs text-red-800 hover:bg-red-200 dark:bg-red-950 dark:text-red-200"
          >
            Déconnexion
          </button>
        </div>
      </header>
      <StorageFullBanner />
      <Routes>
        <Route
          path="/"
          element={
            <div data-onboarding="dashboard-card">
              <DashboardCard
                countdown={timer.countdown}
                paused={timer.paused}
                setPaused={timer.setPaused}
                resetTimer={timer.resetTimer}
                isOutOfSchedule={timer.isOutOfSchedule}
                isSnoozed={timer.isSnoozed}
              />
            </div>
          }
        />
        <Route
          path="/history"
          element={
            <div data-onboarding="history-page">
              <HistoryPage />
            </div>
          }
        />
        <Route
          path="/exercises"
          element={
            <div data-onboarding="exercises-page">
              <ExercisesPage
                onStartEyes={() => startManual("eyes")}
                onStartBreathing={() => startManual("breathing")}
                onStartMobility={() => startManual("mobility")}
              />
            </div>
          }
        />
        <Route
          path="/settings"
          element={
            <div data-onboarding="settings-page">
              <SettingsPage
                paused={timer.paused}
                onTogglePaused={timer.setPaused}
                onSave={timer.resetTimer}
              />
            </div>
          }
        />
        <Route path="*" element={null} />
      </Routes>
      {/* Before the exercises: an exercise opened meanwhile stands above the tutorial. */}
      <OnboardingTutorial
        isVisible={tutorial.visible}
        onComplete={() => tutorial.finish("completed")}
        onSkip={() => tutorial.finish("skipped")}
      />
      <EyesExercise
        open={activeExercise === "eyes"}
        onClose={closeExercise}
        source={source}
        startPhase="intro"
      />
      <BreathingExercise
        open={activeExercise === "breathing"}
        onClose={closeExercise}
        source={source}
        startPhase="intro"
      />
      <MobilityExercise
        open={activeExercise === "mobility"}
        onClose={closeExercise}
        source={source}
        startPhase="intro"
      />
    </Layout>
  );
}

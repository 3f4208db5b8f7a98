import { useState } from "react";
import { historyStore } from "./store";

interface HistoryResetOfferProps {
  /** Runs once the history has been removed. */
  onReset?: () => void;
}

/** The reset's question and its two answers, wherever the reset is offered. */
export function HistoryResetQuestion({
  onCancel,
  onConfirm,
}: {
  onCancel: () => void;
  onConfirm: () => void;
}) {
  return (
    <>
      <p className="mt-2 text-sm">
        Êtes-vous sûr de vouloir effacer tout l'historique ? Cette action est
        irréversible.
      </p>
      <div className="mt-4 flex justify-end gap-2">
        <button
          type="button"
          onClick={onCancel}
          className="rounded-lg bg-zinc-100 px-3 py-2 text-sm hover:bg-zinc-200 dark:bg-zinc-800 dark:hover:bg-zinc-700"
        >
          Annuler
        </button>
        <button
          type="button"
          onClick={onConfirm}
          className="rounded-lg bg-red-600 px-3 py-2 text-sm text-white hover:bg-red-700"
        >
          Réinitialiser
        </button>
      </div>
    </>
  );
}

/**
 * The history reset, for screens shown when the pages cannot go on as they are (a full storage,
 * a failed display): a button, then the same confirmation as the history page's. It needs no
 * session and no other part of the pages.
 */
export function HistoryResetOffer({ onReset }: HistoryResetOfferProps) {
  const [confirming, setConfirming] = useState(false);
  if (!confirming) {
    return (
      <button
        type="button"
        onClick={() => setConfirming(true)}
        className="rounded-lg bg-red-50 px-3 py-2 text-sm font-medium text-red-600 hover:bg-red-100 dark:bg-red-950 dark:text-red-400"
      >
        Réinitialiser l'historique
      </button>
    );
  }
  return (
    <div
      role="group"
      aria-label="Réinitialiser l'historique"
      className="rounded-lg border border-red-200 p-3 text-sm dark:border-red-900"
    >
      <HistoryResetQuestion
        onCancel={() => setConfirming(false)}
        onConfirm={() => {
          historyStore.clearHistory();
          setConfirming(false);
          onReset?.();
        }}
      />
    </div>
  );
}

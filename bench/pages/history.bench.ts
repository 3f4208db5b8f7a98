// The history page's computation and one add of an entry, for stored lists of 1,000, 10,000
// and 50,000 entries (the list has no bound). Prints figures only; not part of the tests.
//
// Run from the repository root:
//   cd frontend && npx vitest bench --run --config ../bench/pages/vitest.config.mts
//
// The store works on an in-memory storage here: a web view's storage quota (about 5 MB) may be
// reached before 50,000 entries, and the cost measured is the store's own parse and write.
import { bench, describe } from "vitest";
import { HistoryStore } from "../../frontend/src/history/store";
import {
  HISTORY_PERIODS,
  computeHistoryView,
} from "../../frontend/src/history/page/compute";

class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(index: number) {
    return Array.from(this.items.keys())[index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
}

const NOW = Date.UTC(2025, 2, 12, 14, 0);
const KINDS = ["eyes", "breathing", "mobility"] as const;

/** A history of `count` entries, newest first, a few minutes apart over the past months. */
function makeHistory(count: number) {
  const entries = [];
  for (let i = 0; i < count; i++) {
    const t = NOW - i * 7 * 60_000;
    const base = { id: String(t), timestamp: new Date(t).toISOString() };
    const kind = KINDS[i % 3];
    const source = i % 2 === 0 ? "prompt" : "manual";
    switch (i % 5) {
      case 0:
        entries.push({
          ...base,
          type: "check-in",
          mood: i % 10 === 0 ? "bien" : "ignore",
        });
        break;
      case 1:
        entries.push({
          ...base,
          type: "exercise-completed",
          exerciseKind: kind,
          source,
        });
        break;
      case 2:
        entries.push({
          ...base,
          type: "exercise-cancelled",
          exerciseKind: kind,
          source,
        });
        break;
      case 3:
        entries.push({
          ...base,
          type: "exercise-snoozed",
          exerciseKind: kind,
          source,
          snoozeMinutes: 10,
        });
        break;
      default:
        entries.push({ ...base, type: "wellbeing-snoozed", snoozeMinutes: 5 });
    }
  }
  return entries;
}

for (const size of [1_000, 10_000, 50_000]) {
  describe(`${size.toLocaleString("en")} stored entries`, () => {
    const history = makeHistory(size);
    const text = JSON.stringify(history);
    const storage = new MemoryStorage();
    const store = new HistoryStore(storage);

    for (const period of HISTORY_PERIODS) {
      bench(`history page: ${period.label}`, () => {
        computeHistoryView(history, period, null, NOW);
      });
    }

    bench("history page: a picked day", () => {
      computeHistoryView(
        history,
        HISTORY_PERIODS[0],
        new Date(2025, 2, 10),
        NOW,
      );
    });

    bench("add one entry (read, parse, write back)", () => {
      storage.setItem(store.STORAGE_KEY, text);
      store.addCheckIn("bien");
    });
  });
}

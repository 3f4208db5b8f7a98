export type CardColor = "blue" | "green" | "orange";

export interface ExerciseCardProps {
  icon: string;
  title: string;
  subtitle: string;
  description: string;
  steps: string[];
  duration: string;
  cta: string;
  color: CardColor;
  onClick: () => void;
}

const LOOK: Record<
  CardColor,
  { card: string; accent: string; badge: string; button: string }
> = {
  blue: {
    card: "border-blue-200 bg-blue-50 dark:border-blue-900 dark:bg-blue-950/40",
    accent: "text-blue-600 dark:text-blue-400",
    badge: "bg-blue-600 text-white dark:bg-blue-400 dark:text-black",
    button: "bg-blue-600 hover:bg-blue-700",
  },
  green: {
    card: "border-green-200 bg-green-50 dark:border-green-900 dark:bg-green-950/40",
    accent: "text-green-600 dark:text-green-400",
    badge: "bg-green-600 text-white dark:bg-green-400 dark:text-black",
    button: "bg-green-600 hover:bg-green-700",
  },
  orange: {
    card: "border-orange-200 bg-orange-50 dark:border-orange-900 dark:bg-orange-950/40",
    accent: "text-orange-600 dark:text-orange-400",
    badge: "bg-orange-600 text-white dark:bg-orange-400 dark:text-black",
    button: "bg-orange-600 hover:bg-orange-700",
  },
};

export function ExerciseCard(props: ExerciseCardProps) {
  const look = LOOK[props.color];
  return (
    <div className={`flex flex-col gap-3 rounded-2xl border p-6 ${look.card}`}>
      <div className="text-4xl">{props.icon}</div>
      <div>
        <h3 className="text-lg font-semibold">{props.title}</h3>
        <p className={`text-sm ${look.accent}`}>{props.subtitle}</p>
        <p className="text-xs text-gray-500 dark:text-gray-400">
          ⏱️ {props.duration}
        </p>
      </div>
      <p className="text-sm">{props.description}</p>
      <div>
        <h4 className="mb-2 text-xs font-semibold uppercase tracking-wide">
          Déroulement
        </h4>
        <ol className="flex flex-col gap-2">
          {props.steps.map((step, i) => (
            <li key={step} className="flex items-start gap-2 text-sm">
              <span
                className={`flex h-5 w-5 shrink-0 items-center justify-center rounded-full text-xs ${look.badge}`}
              >
                {i + 1}
              </span>
              <span>{step}</span>
            </li>
          ))}
        </ol>
      </div>
      <button
        type="button"
        onClick={props.onClick}
        className={`mt-auto w-full rounded-xl px-4 py-2 font-medium text-white ${look.button}`}
      >
        {props.cta}
      </button>
    </div>
  );
}

import type { InputHTMLAttributes, ReactNode } from "react";
import { twMerge } from "tailwind-merge";

export function SettingsSection({
  title,
  children,
}: {
  title: string;
  children?: ReactNode;
}) {
  return (
    <section className="rounded-xl border border-zinc-200 p-4 dark:border-zinc-800">
      <h3 className="mb-3 text-sm font-bold">{title}</h3>
      {children}
    </section>
  );
}

export function TwoColumns({
  left,
  right,
}: {
  left: ReactNode;
  right: ReactNode;
}) {
  return (
    <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
      <div>{left}</div>
      <div>{right}</div>
    </div>
  );
}

interface LabeledInputProps extends InputHTMLAttributes<HTMLInputElement> {
  label: string;
}

export function LabeledInput({
  label,
  className = "",
  ...rest
}: LabeledInputProps) {
  return (
    <label className="block">
      <span className="mb-1 block text-xs text-zinc-500 dark:text-zinc-400">
        {label}
      </span>
      <input
        className={twMerge(
          "h-9 w-full rounded-md border border-zinc-300 bg-transparent px-2 text-sm dark:border-zinc-700",
          className,
        )}
        {...rest}
      />
    </label>
  );
}

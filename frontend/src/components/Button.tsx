import type { ButtonHTMLAttributes } from "react";
import { twMerge } from "tailwind-merge";

interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: "default" | "ghost";
}

const VARIANT_CLASSES = {
  default:
    "bg-zinc-900 text-white hover:bg-zinc-800 dark:bg-zinc-100 dark:text-zinc-900 dark:hover:bg-zinc-200",
  ghost: "bg-transparent hover:bg-zinc-100 dark:hover:bg-zinc-800",
} as const;

export function Button({
  variant = "default",
  className = "",
  type = "button",
  ...rest
}: ButtonProps) {
  // The caller's classes win over the variant's where they set the same property.
  return (
    <button
      type={type}
      className={twMerge(
        "inline-flex h-9 items-center justify-center rounded-md px-4 text-sm font-medium disabled:cursor-not-allowed disabled:opacity-50",
        VARIANT_CLASSES[variant],
        className,
      )}
      {...rest}
    />
  );
}

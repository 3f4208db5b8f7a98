import type { FormEvent, ReactNode } from "react";

export const EMAIL_PLACEHOLDER = "vous@exemple.fr";

export function AuthBackground({ children }: { children?: ReactNode }) {
  return (
    <div className="flex min-h-screen items-center justify-center bg-gradient-to-br from-blue-50 to-indigo-100 p-4 text-zinc-900 dark:from-slate-900 dark:to-indigo-950 dark:text-zinc-100">
      <div className="w-full max-w-md">{children}</div>
    </div>
  );
}

export function AuthCard({ children }: { children?: ReactNode }) {
  return (
    <div className="rounded-2xl bg-white p-6 shadow-lg dark:bg-zinc-900">
      {children}
    </div>
  );
}

export function Spinner({ className = "h-4 w-4" }: { className?: string }) {
  return (
    <span
      aria-hidden="true"
      className={`inline-block animate-spin rounded-full border-2 border-current border-t-transparent ${className}`}
    />
  );
}

/** Service text shown as plain text in a coloured box. */
export function MessageBox({
  kind,
  text,
}: {
  kind: "error" | "success";
  text: string;
}) {
  const style =
    kind === "error"
      ? "border-red-200 bg-red-50 text-red-700 dark:border-red-900 dark:bg-red-950 dark:text-red-300"
      : "border-green-200 bg-green-50 text-green-700 dark:border-green-900 dark:bg-green-950 dark:text-green-300";
  return (
    <div
      role={kind === "error" ? "alert" : "status"}
      className={`rounded-md border p-3 text-sm ${style}`}
    >
      <span className="mr-2">{kind === "error" ? "⚠️" : "✅"}</span>
      {text}
    </div>
  );
}

export const fieldClass =
  "mt-1 h-10 w-full rounded-md border border-zinc-300 bg-white px-3 text-sm disabled:opacity-60 dark:border-zinc-700 dark:bg-zinc-800";

/** A service's `message` as text; an answer without one shows nothing. */
export function messageText(message: unknown): string {
  if (message === undefined || message === null) return "";
  return typeof message === "string" ? message : JSON.stringify(message);
}

/** The engine's own validation texts are English: each field says what is wrong in French. */
export function frenchValidityMessage(input: HTMLInputElement): string {
  const { value } = input;
  if (input.required && value === "") return "Veuillez renseigner ce champ.";
  if (input.type === "email" && input.validity.typeMismatch)
    return "Veuillez saisir une adresse e-mail valide (par exemple vous@exemple.fr).";
  if (input.minLength > 0 && value.length < input.minLength)
    return `Veuillez saisir au moins ${input.minLength} caractères (vous en avez saisi ${value.length}).`;
  return "";
}

function applyFrenchValidity(input: HTMLInputElement) {
  // Cleared first, so the engine's own checks (the e-mail syntax) are read afresh.
  input.setCustomValidity("");
  input.setCustomValidity(frenchValidityMessage(input));
}

/** Spread on a validated field of a form. */
export const frenchValidation = {
  onInput: (event: FormEvent<HTMLInputElement>) =>
    applyFrenchValidity(event.currentTarget),
  onInvalid: (event: FormEvent<HTMLInputElement>) =>
    applyFrenchValidity(event.currentTarget),
};

import type { ReactNode } from "react";

export function Layout({ children }: { children?: ReactNode }) {
  return (
    <div className="min-h-screen bg-white text-zinc-900 dark:bg-zinc-950 dark:text-zinc-100">
      <div className="mx-auto max-w-5xl p-4">{children}</div>
    </div>
  );
}

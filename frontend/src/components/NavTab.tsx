import { Link } from "react-router";

interface NavTabProps {
  label: string;
  isActive: boolean;
  to: string;
}

export function NavTab({ label, isActive, to }: NavTabProps) {
  return (
    <Link
      to={to}
      aria-current={isActive ? "page" : undefined}
      className={`rounded-md px-3 py-1.5 text-sm ${
        isActive
          ? "bg-zinc-200 dark:bg-zinc-800"
          : "hover:bg-zinc-100 dark:hover:bg-zinc-900"
      }`}
    >
      {label}
    </Link>
  );
}

import { useEffect, type ReactNode } from "react";

interface ModalProps {
  open: boolean;
  onClose: () => void;
  widthClass?: "max-w-md" | "max-w-sm";
  className?: string;
  noOverlay?: boolean;
  children?: ReactNode;
}

export function Modal({
  open,
  onClose,
  widthClass = "max-w-md",
  className = "",
  noOverlay = false,
  children,
}: ModalProps) {
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, onClose]);

  if (!open) return null;
  return (
    <div
      role="dialog"
      aria-modal="true"
      className={`fixed inset-0 z-50 flex items-center justify-center p-4 ${className}`}
    >
      {!noOverlay && (
        <div
          data-testid="modal-backdrop"
          className="absolute inset-0 bg-black/40"
          onClick={onClose}
        />
      )}
      <div
        className={`relative w-full ${widthClass} rounded-2xl bg-white p-4 text-zinc-900 dark:bg-zinc-950 dark:text-zinc-100`}
      >
        {children}
      </div>
    </div>
  );
}

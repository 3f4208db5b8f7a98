import { useEffect, type ReactNode } from "react";
import { twMerge } from "tailwind-merge";
import { DialogFrame, type InitialFocus } from "./DialogFrame";

interface ModalProps {
  open: boolean;
  onClose: () => void;
  widthClass?: "max-w-md" | "max-w-sm";
  className?: string;
  noOverlay?: boolean;
  initialFocus?: InitialFocus;
  scrollKey?: unknown;
  children?: ReactNode;
}

export function Modal({
  open,
  onClose,
  widthClass = "max-w-md",
  className = "",
  noOverlay = false,
  initialFocus,
  scrollKey,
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
    <DialogFrame
      layerClass={twMerge(
        "fixed inset-0 z-50 flex items-center justify-center p-4",
        className,
      )}
      panelClass={`w-full ${widthClass} rounded-2xl bg-white text-zinc-900 dark:bg-zinc-950 dark:text-zinc-100`}
      contentClass="p-4"
      backdropClass={noOverlay ? undefined : "absolute inset-0 bg-black/40"}
      onBackdropClick={onClose}
      backdropTestId="modal-backdrop"
      initialFocus={initialFocus}
      scrollKey={scrollKey}
    >
      {children}
    </DialogFrame>
  );
}

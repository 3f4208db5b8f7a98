import {
  useEffect,
  useLayoutEffect,
  useRef,
  type MouseEvent,
  type ReactNode,
} from "react";

const TABBABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** The element a dialog focuses first: one marked data-autofocus, else its first tabbable. */
export const AUTOFOCUS_ATTRIBUTE = "data-autofocus";

function tabbables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(TABBABLE)).filter(
    (element) => !element.closest("[hidden], [inert]"),
  );
}

// Open dialogs; the one drawn on top (the last in the page) takes the keyboard.
const openDialogs: HTMLElement[] = [];

function isTop(layer: HTMLElement): boolean {
  return openDialogs.every(
    (other) =>
      other === layer ||
      !(
        layer.compareDocumentPosition(other) & Node.DOCUMENT_POSITION_FOLLOWING
      ),
  );
}

let scrollLocks = 0;
let savedOverflow = "";

function lockPageScroll(): () => void {
  const root = document.documentElement;
  if (scrollLocks++ === 0) {
    savedOverflow = root.style.overflow;
    root.style.overflow = "hidden";
  }
  return () => {
    if (--scrollLocks === 0) root.style.overflow = savedOverflow;
  };
}

/** Where an opening dialog puts the focus: its first control, or the panel itself. */
export type InitialFocus = "first" | "panel";

function focusStart(
  layer: HTMLElement,
  panel: HTMLElement,
  initial: InitialFocus,
) {
  if (initial === "panel") {
    panel.focus({ preventScroll: true });
    return;
  }
  const marked = layer.querySelector<HTMLElement>(`[${AUTOFOCUS_ATTRIBUTE}]`);
  (marked ?? tabbables(layer)[0] ?? panel).focus({ preventScroll: true });
}

/**
 * Tab, with or without Shift. WebKitGTK names Shift+Tab (GDK's ISO_Left_Tab) "Unidentified" in
 * `key`; the physical key's `code` is "Tab" all the same.
 */
function isTab(event: KeyboardEvent): boolean {
  return event.key === "Tab" || event.code === "Tab";
}

interface DialogFrameProps {
  /** Classes of the layer over the window (stacking, placement). */
  layerClass: string;
  /** Classes of the panel; it never grows past the window. */
  panelClass: string;
  /** Classes of the panel's content, which scrolls inside the panel when taller. */
  contentClass: string;
  /** Classes of the backdrop; none without it. */
  backdropClass?: string;
  onBackdropClick?: () => void;
  backdropTestId?: string;
  /** "panel" for a dialog whose controls must wait until the user moves the focus there. */
  initialFocus?: InitialFocus;
  /** A new value scrolls the content back to its top (a new step of the dialog). */
  scrollKey?: unknown;
  children?: ReactNode;
}

/**
 * The layer of an open dialog: it fits the window, keeps Tab inside itself, holds the page behind
 * still and gives the focus back where it was when it closes. Render it only while open.
 */
export function DialogFrame({
  layerClass,
  panelClass,
  contentClass,
  backdropClass,
  onBackdropClick,
  backdropTestId,
  initialFocus = "first",
  scrollKey,
  children,
}: DialogFrameProps) {
  const layerRef = useRef<HTMLDivElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const layer = layerRef.current!;
    const panel = panelRef.current!;
    const previous =
      document.activeElement instanceof HTMLElement
        ? document.activeElement
        : null;
    openDialogs.push(layer);
    const unlock = lockPageScroll();
    if (isTop(layer) && !layer.contains(document.activeElement))
      focusStart(layer, panel, initialFocus);

    const onKey = (event: KeyboardEvent) => {
      if (!isTab(event) || !isTop(layer)) return;
      event.preventDefault();
      const items = tabbables(layer);
      if (items.length === 0) {
        panel.focus({ preventScroll: true });
        return;
      }
      const at = items.indexOf(document.activeElement as HTMLElement);
      const next = event.shiftKey
        ? at <= 0
          ? items.length - 1
          : at - 1
        : at === -1 || at === items.length - 1
          ? 0
          : at + 1;
      items[next].focus();
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      openDialogs.splice(openDialogs.indexOf(layer), 1);
      unlock();
      if (previous && previous.isConnected && previous !== document.body) {
        previous.focus({ preventScroll: true });
      }
    };
    // Once per dialog shown: where the focus starts is decided as it opens, not on later props.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // A focused button that a new phase removed leaves the focus nowhere: take it back in.
  useEffect(() => {
    const layer = layerRef.current!;
    if (!isTop(layer)) return;
    const active = document.activeElement;
    if (active === null || active === document.body)
      focusStart(layer, panelRef.current!, initialFocus);
  });

  useLayoutEffect(() => {
    panelRef.current!.scrollTop = 0;
  }, [scrollKey]);

  // A click on the dialog's text or background keeps the focus where it is.
  const keepFocus = (event: MouseEvent) => {
    const target = event.target as HTMLElement;
    if (!target.closest(`${TABBABLE}, label`)) event.preventDefault();
  };

  return (
    <div
      ref={layerRef}
      role="dialog"
      aria-modal="true"
      className={layerClass}
      onMouseDown={keepFocus}
    >
      {backdropClass !== undefined && (
        <div
          data-testid={backdropTestId}
          className={backdropClass}
          onClick={onBackdropClick}
        />
      )}
      {/* The scrolling box sits inside the rounded one: the engine then clips it cleanly. */}
      <div
        className={`relative flex max-h-full flex-col overflow-hidden ${panelClass}`}
      >
        <div
          ref={panelRef}
          tabIndex={-1}
          className={`min-h-0 overflow-y-auto overscroll-contain outline-none ${contentClass}`}
        >
          {children}
        </div>
      </div>
    </div>
  );
}

export const HIGHLIGHT_CLASS = "onboarding-highlight";
const SAVED_TABINDEX = "data-onboarding-prev-tabindex";

/** Rings the first element that matches the selector; returns whether one was found. */
export function applyHighlight(selector: string): boolean {
  const element = document.querySelector(selector);
  if (!element) return false;
  element.setAttribute(SAVED_TABINDEX, element.getAttribute("tabindex") ?? "");
  element.setAttribute("tabindex", "-1");
  element.classList.add(HIGHLIGHT_CLASS);
  return true;
}

/** Removes every ring and gives each element back the tabindex it had before. */
export function removeHighlights(): void {
  for (const element of Array.from(
    document.querySelectorAll(`.${HIGHLIGHT_CLASS}`),
  )) {
    element.classList.remove(HIGHLIGHT_CLASS);
    const saved = element.getAttribute(SAVED_TABINDEX);
    if (saved === null || saved === "" || saved === "null") {
      element.removeAttribute("tabindex");
    } else {
      element.setAttribute("tabindex", saved);
    }
    element.removeAttribute(SAVED_TABINDEX);
  }
}

/** Takes the focus off the page; a dialog keeps its own, so the keyboard still reaches it. */
export function blurActiveElement(): void {
  try {
    const active = document.activeElement;
    if (active instanceof HTMLElement && !active.closest('[role="dialog"]'))
      active.blur();
  } catch {
    // Losing focus is a nicety; the highlight goes on without it.
  }
}

// The pulse animation draws the ring: animated values override the element's own box shadow,
// and keyframes would ignore !important anyway.
export const HIGHLIGHT_STYLE = `
.${HIGHLIGHT_CLASS} {
  position: relative;
  z-index: 40;
  border-radius: 12px;
  transition: all 0.3s ease-in-out;
  box-shadow: 0 0 0 4px rgba(59, 130, 246, 0.6), 0 0 20px rgba(59, 130, 246, 0.4);
  animation: onboarding-pulse 2s infinite;
}
@keyframes onboarding-pulse {
  0%, 100% {
    box-shadow: 0 0 0 4px rgba(59, 130, 246, 0.6), 0 0 20px rgba(59, 130, 246, 0.4);
  }
  50% {
    box-shadow: 0 0 0 4px rgba(59, 130, 246, 0.8), 0 0 30px rgba(59, 130, 246, 0.6);
  }
}
`;

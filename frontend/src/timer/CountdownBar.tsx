import { useLayoutEffect, useRef, useState } from "react";
import type { Countdown } from "./useBreakTimer";

/** The element's width in CSS pixels, kept current as it resizes; 0 until laid out. */
function useWidth(element: React.RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const node = element.current;
    if (!node) return;
    const measure = () => setWidth(node.clientWidth);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(node);
    return () => observer.disconnect();
  }, [element]);
  return width;
}

const FILL = "h-full bg-zinc-900 dark:bg-zinc-100";
const ANIMATED = `${FILL} transition-[width] duration-1000 ease-linear`;

function setIfChanged(node: HTMLElement, name: string, value: string) {
  if (node.getAttribute(name) !== value) node.setAttribute(name, value);
}

/**
 * The dashboard's countdown bar. The fill moves in whole device pixels, since it is drawn
 * snapped to them anyway; a step of one pixel is drawn at once, larger steps animate linearly
 * over the second of a tick. Animating a one-pixel step would repaint the page for a whole
 * second, at every frame, to show the same pixels.
 *
 * Each second is drawn straight into the element, not through a render: every render that
 * follows an outside store queues a passive effect through a message port, which WebKit
 * carries through its network process.
 */
export function CountdownBar({ countdown }: { countdown: Countdown }) {
  const track = useRef<HTMLDivElement>(null);
  const fill = useRef<HTMLDivElement>(null);
  const width = useWidth(track);
  const shown = useRef<number | undefined>(undefined);

  useLayoutEffect(() => {
    const draw = () => {
      const node = fill.current;
      if (!node) return;
      const { progress } = countdown.get();
      const scale = window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
      const fraction = Math.min(1, Math.max(0, progress / 100));
      const pixels = Math.round(fraction * width * scale);
      const animate =
        width === 0 || Math.abs(pixels - (shown.current ?? pixels)) > 1;
      shown.current = pixels;
      setIfChanged(node, "class", animate ? ANIMATED : FILL);
      const size = width === 0 ? `${fraction * 100}%` : `${pixels / scale}px`;
      if (node.style.width !== size) node.style.width = size;
      // Whole percents: a fraction would change the attribute, and with it what assistive
      // technology is told, every second.
      setIfChanged(node, "aria-valuenow", String(Math.round(progress)));
    };
    draw();
    return countdown.subscribe(draw);
  }, [countdown, width]);

  return (
    <div
      ref={track}
      className="mt-3 h-2 w-full overflow-hidden rounded-full bg-zinc-200 dark:bg-zinc-800"
    >
      <div
        ref={fill}
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        className={ANIMATED}
      />
    </div>
  );
}

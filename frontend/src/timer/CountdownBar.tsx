import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useCountdown, type Countdown } from "./useBreakTimer";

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

/**
 * The dashboard's countdown bar. The fill moves in whole device pixels, since it is drawn
 * snapped to them anyway; a step of one pixel is drawn at once, larger steps animate linearly
 * over the second of a tick. Animating a one-pixel step would repaint the page for a whole
 * second, at every frame, to show the same pixels.
 */
export function CountdownBar({ countdown }: { countdown: Countdown }) {
  const { progress } = useCountdown(countdown);
  const track = useRef<HTMLDivElement>(null);
  const width = useWidth(track);
  const scale = window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
  const fraction = Math.min(1, Math.max(0, progress / 100));
  const pixels = Math.round(fraction * width * scale);
  const shown = useRef(pixels);
  const animate = width === 0 || Math.abs(pixels - shown.current) > 1;
  useEffect(() => {
    shown.current = pixels;
  }, [pixels]);

  return (
    <div
      ref={track}
      className="mt-3 h-2 w-full overflow-hidden rounded-full bg-zinc-200 dark:bg-zinc-800"
    >
      <div
        role="progressbar"
        aria-valuenow={progress}
        aria-valuemin={0}
        aria-valuemax={100}
        className={`h-full bg-zinc-900 dark:bg-zinc-100 ${
          animate ? "transition-[width] duration-1000 ease-linear" : ""
        }`}
        style={{
          width: width === 0 ? `${fraction * 100}%` : `${pixels / scale}px`,
        }}
      />
    </div>
  );
}

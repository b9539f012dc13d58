// Showcase cells: the text as large as the cell allows, between 12 and 200 px.
import { useLayoutEffect, useRef } from "react";

const largest = 200;
const smallest = 12;

export function fitShowcaseText(container: HTMLElement, text: HTMLElement): void {
  const style = getComputedStyle(container);
  const h = container.clientHeight - parseFloat(style.paddingTop || "0") - parseFloat(style.paddingBottom || "0");
  const w = container.clientWidth - parseFloat(style.paddingLeft || "0") - parseFloat(style.paddingRight || "0");
  if (h <= 0 || w <= 0) return;
  const fitsAt = (px: number) => {
    text.style.fontSize = `${px}px`;
    return text.scrollHeight <= h && text.scrollWidth <= w;
  };
  if (fitsAt(largest)) return;
  // Plain bisection: at most eight tries after the first, whatever the text (a guess from the overshoot
  // could take more when it misses).
  let lo = smallest;
  let hi = largest;
  while (hi - lo > 1) {
    const mid = Math.floor((lo + hi) / 2);
    if (fitsAt(mid)) lo = mid;
    else hi = mid;
  }
  text.style.fontSize = `${lo}px`;
}

export function ShowcaseText({ content }: { content: string }) {
  const container = useRef<HTMLDivElement>(null);
  const text = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const c = container.current;
    const t = text.current;
    if (!c || !t) return;
    fitShowcaseText(c, t);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => fitShowcaseText(c, t));
    observer.observe(c);
    return () => observer.disconnect();
  }, [content]);
  return (
    <div className="showcase-container" ref={container}>
      <div className="showcase-text" ref={text}>
        {content}
      </div>
    </div>
  );
}

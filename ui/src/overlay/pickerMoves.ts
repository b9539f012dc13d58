// Arrow moves of the page picker's highlight: every move wraps within its row or column.

export type PickerArrow = "ArrowRight" | "ArrowLeft" | "ArrowDown" | "ArrowUp";

export function isPickerArrow(key: string): key is PickerArrow {
  return key === "ArrowRight" || key === "ArrowLeft" || key === "ArrowDown" || key === "ArrowUp";
}

/** h: highlighted card, columns: card columns laid out now, count: number of pages. */
export function movePickerHighlight(h: number, arrow: PickerArrow, columns: number, count: number): number {
  const C = Math.max(1, columns);
  if (count <= 0) return 0;
  if (arrow === "ArrowRight" || arrow === "ArrowLeft") {
    const s = Math.floor(h / C) * C;
    const n = Math.min(s + C, count) - s;
    const p = h - s;
    return arrow === "ArrowRight" ? s + ((p + 1) % n) : s + ((p - 1 + n) % n);
  }
  const c = h % C;
  const m = Math.floor((count - 1 - c) / C) + 1;
  const r = Math.floor(h / C);
  return arrow === "ArrowDown" ? c + ((r + 1) % m) * C : c + ((r - 1 + m) % m) * C;
}

// The colours a page can take, and the inline style that carries one.
import type { CSSProperties } from "react";
import { isCssColor } from "./cssColor";

export interface PageColor {
  id: string;
  hex: string;
  label: string;
}

export const pageColors: readonly PageColor[] = [
  { id: "red", hex: "#ef4444", label: "Red" },
  { id: "orange", hex: "#f97316", label: "Orange" },
  { id: "amber", hex: "#f59e0b", label: "Amber" },
  { id: "green", hex: "#22c55e", label: "Green" },
  { id: "teal", hex: "#14b8a6", label: "Teal" },
  { id: "cyan", hex: "#06b6d4", label: "Cyan" },
  { id: "blue", hex: "#3b82f6", label: "Blue" },
  { id: "indigo", hex: "#6366f1", label: "Indigo" },
  { id: "violet", hex: "#8b5cf6", label: "Violet" },
  { id: "purple", hex: "#a855f7", label: "Purple" },
  { id: "pink", hex: "#ec4899", label: "Pink" },
  { id: "rose", hex: "#f43f5e", label: "Rose" },
];

/** No style at all for a page without colour (or with a text that is no colour), so the element keeps the theme's colours. */
export function pageColorStyle(color: string | null | undefined): CSSProperties | undefined {
  if (!isCssColor(color)) return undefined;
  return { "--page-color": color } as CSSProperties;
}

// The blurred shadows and glows of the grid's cells, drawn once per theme into small nine-slice pictures.
//
// The engine paints the overlay in software: a blurred box-shadow on each of 64 cells is blurred again at
// every full paint (every show, every page switch) and cost most of a show. The same shadows, drawn once
// here with the canvas' own blur (the same Gaussian, σ = blur / 2), are laid around each cell as a
// border image, which costs nine small picture copies. The pictures are handed to the styles as custom
// properties on the root; until they are there (or where no canvas is), the styles keep the box-shadows.
// Only shadows at rest are drawn this way: hover, press, copied and placeholder marks concern one cell at a
// time and keep their box-shadows, as do glass themes (see refreshCellShadows).
import { canvas2d } from "./canvas";

interface Layer {
  y: number;
  blur: number;
  color: string;
}

/** The corner radius of a cell's border box. */
const radius = 14;

interface Picture {
  url: string;
  /** Width of each edge slice, in CSS pixels. */
  slice: number;
  /** How far the picture reaches beyond the box it frames, in CSS pixels. */
  outset: number;
}

// The cell's box inside a picture is 2 × (slice - outset) + 8 wide: the slices hold the corners and all of
// the blur that depends on them (radius plus three σ); the 8 px between them stretch along straight edges.
function sizeOf(slice: number): number {
  return 2 * slice + 8;
}

function canvasOf(size: number, ratio: number): [HTMLCanvasElement, CanvasRenderingContext2D] | null {
  const side = Math.round(size * ratio);
  const made = canvas2d(side, side);
  return made && typeof made[1].roundRect === "function" ? made : null;
}

// Shadows are drawn from a shape placed outside the canvas, so only the shadow lands in it.
const far = 10000;

/** Outer shadows of a box with the cell's radius, cleared inside the box as box-shadow is. */
function outerShadows(layers: readonly Layer[], outset: number, slice: number, ratio: number): Picture | null {
  const size = sizeOf(slice);
  const made = canvasOf(size, ratio);
  if (!made) return null;
  const [canvas, ctx] = made;
  ctx.scale(ratio, ratio);
  const box = size - 2 * outset;
  for (const layer of layers) {
    ctx.save();
    ctx.shadowColor = layer.color;
    // Shadow offsets and blur are in canvas pixels, untouched by the scale.
    ctx.shadowBlur = layer.blur * ratio;
    ctx.shadowOffsetX = far * ratio;
    ctx.shadowOffsetY = layer.y * ratio;
    ctx.fillStyle = "#000";
    ctx.beginPath();
    ctx.roundRect(outset - far, outset, box, box, radius);
    ctx.fill();
    ctx.restore();
  }
  ctx.globalCompositeOperation = "destination-out";
  ctx.beginPath();
  ctx.roundRect(outset, outset, box, box, radius);
  ctx.fill();
  return { url: canvas.toDataURL("image/png"), slice, outset };
}

function cssVars(name: string, p: Picture, ratio: number): [string, string][] {
  return [
    [`--${name}-image`, `url("${p.url}")`],
    [`--${name}-slice`, String(Math.round(p.slice * ratio))],
    [`--${name}-width`, `${p.slice}px`],
    [`--${name}-outset`, `${p.outset}px`],
  ];
}

/** The root's accent colour, which the hint glow takes. */
function themeAccent(root: HTMLElement): string {
  return getComputedStyle(root).getPropertyValue("--accent").trim() || "#3b82f6";
}

/** A theme colour ("#rrggbb") at an alpha, as the canvas reads colours. */
function withAlpha(color: string, alpha: number): string {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(color);
  if (!m) return `color-mix(in srgb, ${color} ${alpha * 100}%, transparent)`;
  const [r, g, b] = m.slice(1).map((h) => parseInt(h, 16));
  return `rgb(${r} ${g} ${b} / ${alpha})`;
}

let drawnFor = "";

/**
 * Draws the pictures for the theme now applied to `root` and hands them to the styles; nothing is drawn
 * again while the accent stays the same. Glass themes keep their box-shadows: their cells are translucent,
 * so a neighbour's shadow shows through a cell, and it must lie above or below it just as before.
 * Without a canvas the styles keep their box-shadows too.
 */
export function refreshCellShadows(root: HTMLElement = document.documentElement): void {
  if (root.hasAttribute("data-glass")) {
    root.removeAttribute("data-cell-shadows");
    return;
  }
  const ratio = Math.max(1, Math.round(window.devicePixelRatio || 1));
  const accent = themeAccent(root);
  const key = `${accent}|${ratio}`;
  if (key !== drawnFor) {
    // The same shadows as --shadow-card, and the hint-matching glow.
    const card = outerShadows(
      [
        { y: 2, blur: 8, color: "rgb(0 0 0 / 0.12)" },
        { y: 1, blur: 3, color: "rgb(0 0 0 / 0.08)" },
      ],
      16,
      44,
      ratio,
    );
    const glow = outerShadows([{ y: 0, blur: 15, color: withAlpha(accent, 0.08) }], 20, 58, ratio);
    if (!card || !glow) return;
    for (const [name, value] of [...cssVars("cell-shadow", card, ratio), ...cssVars("cell-glow", glow, ratio)])
      root.style.setProperty(name, value);
    drawnFor = key;
  }
  root.setAttribute("data-cell-shadows", "");
}

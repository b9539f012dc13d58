// The overlay's background — the theme's colour under its soft accent glows — drawn once per theme and
// window size into one picture.
//
// The engine paints the overlay in software, and the glows are radial gradients across the whole screen:
// every full paint (every show, every page switch) worked them out again for each of its two million
// pixels, about a fifth of such a paint. The same gradients drawn here once cost a picture copy. The
// styles keep the gradients until the picture is there, and where no canvas is.
//
// The picture is drawn at an eighth of the window's size and stretched by the engine, each of its pixels
// over an 8 × 8 block: the glows change by one level over 20 pixels or more, so the blocks differ from the
// gradients by a fraction of a level, and the web process holds 130 KB for the picture at 1920 × 1080
// rather than 8 MB decoded (33 MB at 3840 × 2160) beside copies of a megabyte of PNG text. Blocks rather
// than a smooth stretch: stretched smoothly, the picture made a page switch or a hint letter 2-5 ms
// slower than the full-size copy did; stretched in blocks, it costs what the copy did.
import { setOwnStyle } from "../shared/styleElement";
import { canvas2d } from "./canvas";

interface Glow {
  /** The centre, as a share of the width and the height. */
  x: number;
  y: number;
  color: "--accent" | "--accent-hover";
  /** The share of the colour at the centre (the gradient's colour-mix with transparent). */
  share: number;
  /** Where along the gradient ray the glow has faded out. */
  end: number;
}

// As the styles have them (overlay.css), topmost first.
const plainGlows: readonly Glow[] = [
  { x: 0.2, y: 0, color: "--accent", share: 0.06, end: 0.6 },
  { x: 0.8, y: 1, color: "--accent", share: 0.04, end: 0.6 },
];
const glassGlows: readonly Glow[] = [
  { x: 0.2, y: 0.1, color: "--accent", share: 0.12, end: 0.5 },
  { x: 0.8, y: 0.15, color: "--accent-hover", share: 0.09, end: 0.45 },
  { x: 0.6, y: 0.9, color: "--accent", share: 0.07, end: 0.45 },
];

type Rgba = readonly [number, number, number, number];

/** A CSS colour as the canvas reads it, in 0–255 and an alpha of 0–1; transparent where it reads none. */
function rgbaOf(ctx: CanvasRenderingContext2D, color: string): Rgba {
  ctx.clearRect(0, 0, 1, 1);
  ctx.fillStyle = "#00000000";
  ctx.fillStyle = color;
  ctx.fillRect(0, 0, 1, 1);
  const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
  return [r, g, b, a / 255];
}

function css([r, g, b, a]: Rgba): string {
  return `rgb(${r} ${g} ${b} / ${a})`;
}

/**
 * One elliptical glow, as `radial-gradient(ellipse at x y, colour, transparent end)` draws it: the ellipse
 * reaches the farthest corner with the proportions of the farthest sides. It fades to its own colour at no
 * alpha, which is what the gradient's premultiplied fade to transparent is.
 */
function drawGlow(ctx: CanvasRenderingContext2D, w: number, h: number, glow: Glow, [r, g, b, a]: Rgba): void {
  const cx = glow.x * w;
  const cy = glow.y * h;
  const rx = Math.SQRT2 * Math.max(cx, w - cx);
  const ry = Math.SQRT2 * Math.max(cy, h - cy);
  if (rx <= 0 || ry <= 0) return;
  ctx.save();
  ctx.translate(cx, cy);
  ctx.scale(1, ry / rx);
  const gradient = ctx.createRadialGradient(0, 0, 0, 0, 0, rx);
  gradient.addColorStop(0, css([r, g, b, a * glow.share]));
  gradient.addColorStop(glow.end, css([r, g, b, 0]));
  ctx.fillStyle = gradient;
  ctx.fillRect(-cx, -cy * (rx / ry), w, h * (rx / ry));
  ctx.restore();
}

/** How many window pixels one picture pixel covers along each side. */
const stretch = 8;

const styleId = "kestrova-page-backdrop";
let drawnFor = "";

/**
 * Draws the picture for the theme now applied to `root` at the window's size and hands it to the styles;
 * nothing is drawn again while theme and size stay the same.
 */
export function refreshPageBackdrop(root: HTMLElement = document.documentElement): void {
  const ratio = window.devicePixelRatio || 1;
  const w = Math.ceil((window.innerWidth * ratio) / stretch);
  const h = Math.ceil((window.innerHeight * ratio) / stretch);
  if (w <= 0 || h <= 0) return;
  const s = getComputedStyle(root);
  const value = (name: string) => s.getPropertyValue(name).trim();
  const glass = root.hasAttribute("data-glass");
  const glows = glass ? glassGlows : plainGlows;
  const key = [value("--bg-primary"), value("--accent"), value("--accent-hover"), glass, w, h].join("|");
  if (key === drawnFor) return;
  const made = canvas2d(w, h, { willReadFrequently: true });
  if (!made) return;
  const [canvas, ctx] = made;
  const bg = rgbaOf(ctx, value("--bg-primary"));
  const glowColours = glows.map((g) => rgbaOf(ctx, value(g.color)));

  ctx.clearRect(0, 0, w, h);
  ctx.fillStyle = css(bg);
  ctx.fillRect(0, 0, w, h);
  // Bottom layer first, as the styles stack them.
  for (let i = glows.length - 1; i >= 0; i--) drawGlow(ctx, w, h, glows[i], glowColours[i]);

  // A rule of its own rather than a custom property: custom properties are inherited by every element,
  // and a copy of the page (the screenshot) would carry the picture along with each.
  setOwnStyle(
    styleId,
    `:root[data-page-backdrop] :is(.kestrova-overlay, .hint-veil) { background: url("${canvas.toDataURL("image/png")}") 0 0 / 100% 100% no-repeat; image-rendering: pixelated; }` +
      // The block stretch is inherited: the overlay's content draws its own pictures smoothly.
      ` :root[data-page-backdrop] .kestrova-overlay > * { image-rendering: auto; }` +
      ` :root[data-page-backdrop] .hint-veil { background-attachment: fixed; }`,
  );
  root.setAttribute("data-page-backdrop", "");
  drawnFor = key;
}

/** Keeps the picture at the window's size. */
export function followWindowSize(): () => void {
  const onResize = () => refreshPageBackdrop();
  window.addEventListener("resize", onResize);
  return () => window.removeEventListener("resize", onResize);
}

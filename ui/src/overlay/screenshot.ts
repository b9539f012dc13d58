// The screenshot: the grid shown, as the window has drawn it (its pictures and fonts as the user sees them,
// every name whole), framed with a header carrying the icon and the name, put on the clipboard as a PNG.
import { snapshotPage } from "../shared/commands";
import { cutText } from "../shared/text";
import { canvasToPng, writeClipboardPng } from "./clipboard";

/** The frame's sizes in pixels of a picture taken at `pixelRatio` device pixels per CSS pixel. */
export const screenshotFrame = {
  margin: 24,
  header: 120,
  radius: 24,
  icon: 56,
  textSize: 44,
  gap: 16,
  pixelRatio: 2,
  headerOpacity: 0.55,
  border: 2,
};

const iconAddress = "/64x64.png";

function rootColor(name: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(name).replace(/\s/g, "");
}

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(`Could not load ${cutText(src, 40)}`));
    img.src = src;
  });
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/**
 * The grid's own pixels, with its names drawn whole for the picture: a name cut short in its cell is laid out
 * on as many lines as it takes while the picture is taken.
 */
async function gridPicture(grid: HTMLElement): Promise<{ picture: HTMLImageElement; ratio: number }> {
  grid.setAttribute("data-capturing", "");
  let address: string;
  let box: DOMRect;
  try {
    await nextFrame();
    await nextFrame();
    box = grid.getBoundingClientRect();
    const x = Math.max(0, Math.floor(box.left));
    const y = Math.max(0, Math.floor(box.top));
    address = await snapshotPage({
      x,
      y,
      width: Math.max(1, Math.min(window.innerWidth, Math.ceil(box.right)) - x),
      height: Math.max(1, Math.min(window.innerHeight, Math.ceil(box.bottom)) - y),
    });
  } finally {
    grid.removeAttribute("data-capturing");
  }
  const picture = await loadImage(address);
  return { picture, ratio: picture.width / Math.max(1, Math.min(window.innerWidth, box.width)) };
}

function roundedRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number): void {
  ctx.beginPath();
  ctx.roundRect(x, y, w, h, r);
}

/** Renders the grid element into the framed picture. */
export async function composeScreenshot(grid: HTMLElement): Promise<HTMLCanvasElement> {
  const background = rootColor("--bg-primary");
  const ink = rootColor("--text-secondary");
  const border = rootColor("--border");

  const [{ picture, ratio }, icon] = await Promise.all([gridPicture(grid), loadImage(iconAddress)]);
  // The frame keeps its proportions to the grid at the screen's own density.
  const scale = ratio / screenshotFrame.pixelRatio;
  const f = Object.fromEntries(
    Object.entries(screenshotFrame).map(([k, v]) => [k, k === "pixelRatio" || k === "headerOpacity" ? v : v * scale]),
  ) as typeof screenshotFrame;

  const canvas = document.createElement("canvas");
  canvas.width = picture.width + 2 * f.margin;
  canvas.height = picture.height + f.margin + f.header;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("No 2D canvas");

  ctx.save();
  roundedRect(ctx, 0, 0, canvas.width, canvas.height, f.radius);
  ctx.clip();
  ctx.fillStyle = background;
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.drawImage(picture, f.margin, f.header);

  ctx.font = `600 ${f.textSize}px "Inter Variable", sans-serif`;
  ctx.textBaseline = "middle";
  const title = "Kestrova";
  const w = f.icon + f.gap + ctx.measureText(title).width;
  const y = f.header / 2 + 4;
  const x = (canvas.width - w) / 2;
  ctx.fillStyle = ink;
  ctx.globalAlpha = f.headerOpacity;
  ctx.drawImage(icon, x, y - f.icon / 2, f.icon, f.icon);
  ctx.fillText(title, x + f.icon + f.gap, y);
  ctx.globalAlpha = 1;
  ctx.restore();

  roundedRect(ctx, 1, 1, canvas.width - 2, canvas.height - 2, f.radius);
  ctx.strokeStyle = border;
  ctx.lineWidth = f.border;
  ctx.stroke();
  return canvas;
}

export async function copyScreenshot(grid: HTMLElement): Promise<void> {
  const canvas = await composeScreenshot(grid);
  await writeClipboardPng(await canvasToPng(canvas));
}

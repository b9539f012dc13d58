// The screenshot: the grid shown, rendered at twice its size, framed with a header carrying the icon and
// the name, put on the clipboard as a PNG.
import { toPng } from "html-to-image";
import { cutText } from "../shared/text";
import { canvasToPng, writeClipboardPng } from "./clipboard";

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

function roundedRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number): void {
  ctx.beginPath();
  ctx.roundRect(x, y, w, h, r);
}

/** Renders the grid element into the framed picture. */
export async function composeScreenshot(grid: HTMLElement): Promise<HTMLCanvasElement> {
  const f = screenshotFrame;
  const background = rootColor("--bg-primary");
  const ink = rootColor("--text-secondary");
  const border = rootColor("--border");

  const gridPng = await toPng(grid, { pixelRatio: f.pixelRatio, backgroundColor: background });
  const [picture, icon] = await Promise.all([loadImage(gridPng), loadImage(iconAddress)]);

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

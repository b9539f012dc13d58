// A 2D canvas for pictures the overlay draws once, or null where there is none.
export function canvas2d(
  width: number,
  height: number,
  settings?: CanvasRenderingContext2DSettings,
): [HTMLCanvasElement, CanvasRenderingContext2D] | null {
  // jsdom has no canvas (and says so on the console).
  if (navigator.userAgent.includes("jsdom")) return null;
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  try {
    const ctx = canvas.getContext("2d", settings);
    return ctx ? [canvas, ctx] : null;
  } catch {
    return null;
  }
}

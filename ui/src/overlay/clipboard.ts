// The web engine's clipboard: text, and PNG images as one "image/png" item.

export function writeClipboardText(text: string): Promise<void> {
  return navigator.clipboard.writeText(text);
}

export function writeClipboardPng(png: Blob): Promise<void> {
  return navigator.clipboard.write([new ClipboardItem({ "image/png": png })]);
}

/** A picture that has not loaded by then is given up: nothing is copied. */
export const pictureTimeoutMs = 10_000;

/** Loads an address as a picture; null when it fails to load or takes too long. */
export function loadPicture(src: string, timeoutMs = pictureTimeoutMs): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const img = new Image();
    const timer = setTimeout(() => resolve(null), timeoutMs);
    img.onload = () => {
      clearTimeout(timer);
      resolve(img);
    };
    img.onerror = () => {
      clearTimeout(timer);
      resolve(null);
    };
    img.crossOrigin = "anonymous";
    img.src = src;
  });
}

export function canvasToPng(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("PNG encoding failed"))), "image/png");
  });
}

/**
 * The PNG for an image snippet's address (a data address or a web address): the fetched body when it is a PNG
 * already, otherwise the picture redrawn at its own size. Null when the address does not load as a picture.
 */
export async function pngForAddress(address: string): Promise<Blob | null> {
  const response = await fetch(address);
  const blob = await response.blob();
  if (blob.type === "image/png") return blob;
  // Drawn from the bytes fetched, not from the address: the pages load no picture from elsewhere.
  const local = URL.createObjectURL(blob);
  const img = await loadPicture(local).finally(() => URL.revokeObjectURL(local));
  if (!img) return null;
  const canvas = document.createElement("canvas");
  canvas.width = img.naturalWidth;
  canvas.height = img.naturalHeight;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("No 2D canvas");
  ctx.drawImage(img, 0, 0);
  return canvasToPng(canvas);
}

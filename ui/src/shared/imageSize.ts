// The pixel size an image's data address declares, read from the first bytes of its PNG, JPEG, GIF or WebP
// data, so that an image too large to draw is refused before anything decodes it.

/** The largest image taken in: the same bound as clipboard images have. */
export const maxImagePixels = 40_000_000;

// Enough of the data for a JPEG's frame header behind its metadata segments.
const headBytes = 96 * 1024;

function headOf(dataUrl: string): Uint8Array | null {
  const m = /^data:image\/[\w.+-]+(?:;[^,;]*)*;base64,/i.exec(dataUrl);
  if (!m) return null;
  let b64 = dataUrl.slice(m[0].length, m[0].length + Math.ceil((headBytes * 4) / 3 / 4) * 4).replace(/[^A-Za-z0-9+/]/g, "");
  b64 = b64.slice(0, b64.length - (b64.length % 4));
  try {
    return Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}

const be16 = (b: Uint8Array, i: number) => (b[i] << 8) | b[i + 1];
const be32 = (b: Uint8Array, i: number) => be16(b, i) * 65536 + be16(b, i + 2);
const le16 = (b: Uint8Array, i: number) => b[i] | (b[i + 1] << 8);
const le24 = (b: Uint8Array, i: number) => le16(b, i) + b[i + 2] * 65536;

function jpegSize(b: Uint8Array): { width: number; height: number } | null {
  let i = 2;
  while (i + 9 < b.length) {
    if (b[i] !== 0xff) return null;
    const marker = b[i + 1];
    if (marker === 0xff) {
      i++;
      continue;
    }
    // Start-of-frame markers, all but the huffman, arithmetic and hierarchical tables.
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc)
      return { height: be16(b, i + 5), width: be16(b, i + 7) };
    if (marker === 0xd8 || (marker >= 0xd0 && marker <= 0xd7)) {
      i += 2;
      continue;
    }
    i += 2 + be16(b, i + 2);
  }
  return null;
}

/** The width and height a data address's image declares, or null when it is no data image of a kind read here
 * (or its header lies beyond the first bytes read). */
export function dataImageSize(content: string): { width: number; height: number } | null {
  const b = headOf(content);
  if (!b || b.length < 30) return null;
  if (b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47) return { width: be32(b, 16), height: be32(b, 20) };
  if (b[0] === 0xff && b[1] === 0xd8) return jpegSize(b);
  if (b[0] === 0x47 && b[1] === 0x49 && b[2] === 0x46) return { width: le16(b, 6), height: le16(b, 8) };
  const riff = String.fromCharCode(...b.subarray(0, 4), ...b.subarray(8, 16));
  if (riff === "RIFFWEBPVP8X") return { width: le24(b, 24) + 1, height: le24(b, 27) + 1 };
  if (riff === "RIFFWEBPVP8L") {
    const bits = b[21] | (b[22] << 8) | (b[23] << 16) | (b[24] << 24);
    return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
  }
  if (riff === "RIFFWEBPVP8 ") return { width: le16(b, 26) & 0x3fff, height: le16(b, 28) & 0x3fff };
  return null;
}

/** Whether an image content declares more pixels than are ever drawn. */
export function isOversizedImage(content: string): boolean {
  const size = dataImageSize(content);
  return size !== null && size.width * size.height > maxImagePixels;
}

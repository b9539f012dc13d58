import { describe, expect, it } from "vitest";
import { dataImageSize, isOversizedImage } from "./imageSize";

const dataUrl = (type: string, bytes: number[]) => `data:image/${type};base64,${btoa(String.fromCharCode(...bytes, ...new Array(40).fill(0)))}`;
const be = (v: number, n: number) => Array.from({ length: n }, (_, i) => (v >>> (8 * (n - 1 - i))) & 255);
const le = (v: number, n: number) => Array.from({ length: n }, (_, i) => (v >>> (8 * i)) & 255);

const png = (w: number, h: number) => dataUrl("png", [0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, ...be(w, 4), ...be(h, 4)]);
// An APP0 segment before the frame header, as most files have.
const jpeg = (w: number, h: number) =>
  dataUrl("jpeg", [0xff, 0xd8, 0xff, 0xe0, 0, 16, ...new Array(14).fill(1), 0xff, 0xc2, 0, 17, 8, ...be(h, 2), ...be(w, 2), 3]);
const gif = (w: number, h: number) => dataUrl("gif", [0x47, 0x49, 0x46, 0x38, 0x39, 0x61, ...le(w, 2), ...le(h, 2)]);
const webpX = (w: number, h: number) =>
  dataUrl("webp", [...[..."RIFF"].map((c) => c.charCodeAt(0)), 0, 0, 0, 0, ...[..."WEBPVP8X"].map((c) => c.charCodeAt(0)), 10, 0, 0, 0, 0, 0, 0, 0, ...le(w - 1, 3), ...le(h - 1, 3)]);

describe("dataImageSize", () => {
  it.each([
    ["PNG", png(20000, 20000), { width: 20000, height: 20000 }],
    ["progressive JPEG behind an APP0 segment", jpeg(8000, 6000), { width: 8000, height: 6000 }],
    ["GIF", gif(640, 480), { width: 640, height: 480 }],
    ["extended WebP", webpX(10000, 5000), { width: 10000, height: 5000 }],
    ["an address, not data", "https://example.org/a.png", null],
    ["SVG text", "data:image/svg+xml;base64," + btoa("<svg xmlns='http://www.w3.org/2000/svg' width='9'/>".padEnd(60)), null],
  ])("%s", (_, content, size) => {
    expect(dataImageSize(content)).toEqual(size);
  });

  it("refuses above 40 megapixels, not at them", () => {
    expect(isOversizedImage(png(8000, 5000))).toBe(false);
    expect(isOversizedImage(png(8000, 5001))).toBe(true);
    expect(isOversizedImage(jpeg(20000, 20000))).toBe(true);
  });
});

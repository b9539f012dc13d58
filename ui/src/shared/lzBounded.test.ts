import { describe, expect, it } from "vitest";
import { compressToEncodedURIComponent, decompressFromEncodedURIComponent } from "lz-string";
import { decompressUriBounded } from "./lzBounded";

const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-$";

/** A valid stream of one literal "a" followed by `tokens` references to the entry being made, each one longer
 * than the one before: its output grows with the square of its length. */
function quadraticStream(tokens: number): string {
  const bits: number[] = [];
  const put = (v: number, n: number) => {
    for (let i = 0; i < n; i++) bits.push(Math.floor(v / 2 ** i) % 2);
  };
  put(0, 2);
  put(97, 8);
  let dictSize = 4;
  let numBits = 3;
  let enlargeIn = 4;
  for (let t = 0; t < tokens; t++) {
    put(dictSize, numBits);
    dictSize++;
    if (--enlargeIn === 0) {
      enlargeIn = 2 ** numBits;
      numBits++;
    }
  }
  put(2, numBits);
  let out = "";
  for (let i = 0; i < bits.length; i += 6) {
    let v = 0;
    for (let b = 0; b < 6; b++) v = v * 2 + (bits[i + b] ?? 0);
    out += alphabet[v];
  }
  return out;
}

describe("decompressUriBounded", () => {
  it.each([
    ["ascii JSON", JSON.stringify({ metadata: { name: "x" }, pages: [{ name: "a", snippets: [] }] })],
    ["one character", "a"],
    ["non-ASCII and astral text", "Grüße — 日本語 🧪🧪 \u0000 end"],
    ["long repetitive text", "abcabcabd".repeat(5000)],
    ["every code unit below 2^16 in a run", Array.from({ length: 3000 }, (_, i) => String.fromCharCode(i * 21)).join("")],
  ])("gives back what lz-string compressed: %s", (_, text) => {
    expect(decompressUriBounded(compressToEncodedURIComponent(text), 1e8)).toEqual({ text });
  });

  it("reads a blank as + and agrees with the library on a hand-made stream", () => {
    const encoded = compressToEncodedURIComponent("a+b".repeat(40));
    expect(decompressUriBounded(encoded.replace(/\+/g, " "), 1e6)).toEqual({ text: "a+b".repeat(40) });
    const stream = quadraticStream(100);
    expect(decompressUriBounded(stream, 1e6)).toEqual({ text: decompressFromEncodedURIComponent(stream) });
  });

  it.each([
    ["empty text", ""],
    ["a stream cut short", compressToEncodedURIComponent("hello world, hello world").slice(0, 5)],
    ["a reference to an entry never made", "BAAzzzz"],
  ])("refuses %s", (_, text) => {
    expect(decompressUriBounded(text, 1e6)).toEqual({ failure: "invalid" });
  });

  it("stops at the limit: exactly the limit passes, one character less does not", () => {
    const text = "x".repeat(1000);
    const encoded = compressToEncodedURIComponent(text);
    expect(decompressUriBounded(encoded, 1000)).toEqual({ text });
    expect(decompressUriBounded(encoded, 999)).toEqual({ failure: "too-large" });
  });

  it("refuses a 130 KB stream that would grow to a billion characters, quickly", () => {
    const stream = quadraticStream(54_000);
    expect(stream.length).toBeGreaterThan(130_000);
    const started = performance.now();
    expect(decompressUriBounded(stream, 50 * 1024 * 1024)).toEqual({ failure: "too-large" });
    expect(performance.now() - started).toBeLessThan(5000);
  });
});

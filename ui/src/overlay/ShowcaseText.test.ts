import { describe, expect, it } from "vitest";
import { fitShowcaseText } from "./ShowcaseText";

type Model = (px: number) => { w: number; h: number };

/** A container of the given inner size and a text whose laid-out size follows `model`; notes the sizes tried. */
function fixture(width: number, height: number, model: Model) {
  const container = document.createElement("div");
  const text = document.createElement("div");
  Object.defineProperties(container, { clientWidth: { value: width }, clientHeight: { value: height } });
  const tried = new Set<number>();
  const size = () => {
    const px = parseFloat(text.style.fontSize);
    tried.add(px);
    return model(px);
  };
  Object.defineProperties(text, {
    scrollWidth: { get: () => size().w },
    scrollHeight: { get: () => size().h },
  });
  return { container, text, tried };
}

/** The largest size that fits, by trying every one, as the fitting must find. */
function bruteForce(width: number, height: number, model: Model): number {
  for (let px = 200; px > 12; px--) {
    const s = model(px);
    if (s.w <= width && s.h <= height) return px;
  }
  return 12;
}

// One line of 7 glyphs; two words that wrap onto two lines once the line is too wide for the box.
const oneLine = (ratio: number): Model => (px) => ({ w: Math.ceil(px * ratio), h: Math.ceil(px * 1.15) });
const wrapping =
  (width: number): Model =>
  (px) => {
    const line = Math.ceil(px * 4.2);
    return line <= width ? { w: line, h: Math.ceil(px * 1.15) } : { w: Math.ceil(px * 2.3), h: Math.ceil(px * 2.3) };
  };

describe("fitting a showcase text", () => {
  it.each([
    ["fits at the largest size", 2000, 400, oneLine(4.2)],
    ["limited by the width", 300, 200, oneLine(4.2)],
    ["limited by the height", 1000, 60, oneLine(4.2)],
    ["wraps when too wide", 250, 300, wrapping(250)],
    ["never fits", 20, 5, oneLine(4.2)],
    ["just above the smallest", 60, 100, oneLine(4.2)],
    ["just below the largest", 836, 300, oneLine(4.2)],
    ["a long text far too wide", 200, 300, oneLine(60)],
    // Barely too wide at 200 px, yet it only fits once it breaks differently, far below 200 / 1.11.
    ["fits far below what the overshoot suggests", 300, 100, (px: number) => ({ w: px <= 20 ? 100 : 333, h: 10 })],
  ])("%s", (_name, width, height, model) => {
    const f = fixture(width, height, model);
    fitShowcaseText(f.container, f.text);
    expect(parseFloat(f.text.style.fontSize)).toBe(bruteForce(width, height, model));
    // The largest size, then at most the eight sizes of a bisection between 12 and 200.
    expect(f.tried.size).toBeLessThanOrEqual(9);
  });
});

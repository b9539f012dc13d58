import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

afterEach(() => cleanup());

// jsdom has no CSS.supports: a small checker of colours in its place (hex forms, the numeric functions and
// plain names), enough for the pages' colour checks.
if (typeof globalThis.CSS?.supports !== "function") {
  const number = String.raw`\s*[+-]?[\d.]+(%|deg)?\s*`;
  const numeric = new RegExp(String.raw`^(rgba?|hsla?)\((${number}[,/]?){3,4}\)$`, "i");
  const supports = (property: string, value?: string) =>
    property === "color" &&
    typeof value === "string" &&
    (/^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(value) || numeric.test(value) || /^[a-z]+$/i.test(value));
  Object.defineProperty(globalThis, "CSS", { value: { ...globalThis.CSS, supports }, configurable: true, writable: true });
}

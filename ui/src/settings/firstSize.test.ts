// The tabs' area of a page with no window size yet stays out of layout until the first resize that gives it a
// width, or the wait's end, and takes no pointer until the pointer's first move or a moment after; a page
// whose window has a size is never held.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { holdLayoutUntilSized, pointerWaitMs, sizeWaitMs } from "./firstSize";

const root = document.documentElement;
const unsized = () => root.hasAttribute("data-unsized");
const pointerWait = () => root.hasAttribute("data-pointer-wait");
const resizeTo = (width: number) => {
  Object.defineProperty(window, "innerWidth", { value: width, configurable: true });
  window.dispatchEvent(new Event("resize"));
};

describe("holdLayoutUntilSized", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    Object.defineProperty(window, "innerWidth", { value: 0, configurable: true });
  });
  afterEach(() => {
    vi.runAllTimers();
    vi.useRealTimers();
    Object.defineProperty(window, "innerWidth", { value: 1024, configurable: true });
  });

  it("holds the layout until a resize gives the window a width, and not past it", () => {
    holdLayoutUntilSized();
    expect(unsized()).toBe(true);
    resizeTo(0);
    expect(unsized()).toBe(true);
    resizeTo(1920);
    expect(unsized()).toBe(false);
    // A later resize to nothing (the window hidden) does not hold it again.
    resizeTo(0);
    vi.advanceTimersByTime(sizeWaitMs);
    expect(unsized()).toBe(false);
  });

  it("lays the area out once the wait is over, with no size come", () => {
    holdLayoutUntilSized();
    vi.advanceTimersByTime(sizeWaitMs - 1);
    expect(unsized()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(unsized()).toBe(false);
  });

  it("gives the pointer back at its first move, or a moment after the size", () => {
    holdLayoutUntilSized();
    resizeTo(1920);
    expect(pointerWait()).toBe(true);
    window.dispatchEvent(new MouseEvent("mousemove"));
    expect(pointerWait()).toBe(false);

    resizeTo(0);
    holdLayoutUntilSized();
    resizeTo(1920);
    vi.advanceTimersByTime(pointerWaitMs - 1);
    expect(pointerWait()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(pointerWait()).toBe(false);
  });

  it("holds nothing in a window that has its size", () => {
    Object.defineProperty(window, "innerWidth", { value: 800, configurable: true });
    holdLayoutUntilSized();
    expect(unsized() || pointerWait()).toBe(false);
  });
});

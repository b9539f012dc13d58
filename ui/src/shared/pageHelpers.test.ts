import { afterEach, describe, expect, it, vi } from "vitest";
import { clipboardHistorySizes, defaultClipboardConfig, newClipboardPage } from "./clipboardPage";
import { pageColors, pageColorStyle } from "./pageColors";

afterEach(() => vi.useRealTimers());

describe("newClipboardPage", () => {
  it("is a 6 x 4 clipboard page without a colour", () => {
    vi.useFakeTimers({ now: 1234 });
    const page = newClipboardPage();
    expect(page).toStrictEqual({
      id: "page-1234",
      name: "Clipboard",
      cell_budget: 24,
      snippets: [],
      emoji: "📋",
      kind: "clipboard",
      clipboard_config: { buffer_size: 24, include_text: true, include_images: true },
    });
    expect("color" in page).toBe(false);
    expect(clipboardHistorySizes).toContain(defaultClipboardConfig().buffer_size);
  });

  it("hands out a fresh config each time", () => {
    expect(defaultClipboardConfig()).not.toBe(defaultClipboardConfig());
  });
});

describe("pageColorStyle", () => {
  it.each([
    ["", undefined],
    [null, undefined],
    [undefined, undefined],
    ["#ef4444", { "--page-color": "#ef4444" }],
  ])("of %j", (color, style) => {
    expect(pageColorStyle(color)).toStrictEqual(style);
  });

  it("offers twelve distinct colours", () => {
    expect(new Set(pageColors.map((c) => c.hex)).size).toBe(12);
    for (const c of pageColors) expect(c.hex).toMatch(/^#[0-9a-f]{6}$/);
  });
});

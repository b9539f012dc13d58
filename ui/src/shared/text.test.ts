import { describe, expect, it } from "vitest";
import { cutText, cutTextEnd, repairText, repairTexts, sliceText } from "./text";

// encodeURIComponent refuses a lone surrogate: a check that does not lean on the code under test.
const wellFormed = (s: string) => {
  try {
    encodeURIComponent(s);
    return true;
  } catch {
    return false;
  }
};
const family = "👨‍👩‍👧"; // three emoji joined: 8 code units, one character
const flag = "🇩🇪"; // two regional indicators: 4 code units

describe("cutting between characters", () => {
  it.each([
    ["plain text", "abcdef", 4, "abcd"],
    ["an emoji across the limit", `${"a".repeat(29)}😀`, 30, "a".repeat(29)],
    ["an emoji that fits", `${"a".repeat(28)}😀b`, 30, `${"a".repeat(28)}😀`],
    ["a joined emoji", `ab${family}`, 6, "ab"],
    ["a flag", `a${flag}`, 3, "a"],
    ["a letter and its accent", "abce\u0301", 4, "abc"],
    ["a text within the limit", "abc", 30, "abc"],
  ])("%s", (_, text, max, expected) => {
    const cut = cutText(text, max);
    expect(cut).toBe(expected);
    expect(cut.length).toBeLessThanOrEqual(max);
    expect(wellFormed(cut)).toBe(true);
  });

  it("cuts from the end without leaving half a pair at the front", () => {
    expect(cutTextEnd(`😀${"a".repeat(36)}`, 37)).toBe("a".repeat(36));
    expect(cutTextEnd(`x${family}`, 8)).toBe(family);
  });

  it("cuts a window out of a long text only between characters", () => {
    const text = `${"😀".repeat(10_000)}needle${"😀".repeat(10_000)}`;
    const at = text.indexOf("needle");
    const window = sliceText(text, at - 21, at + 6 + 41);
    expect(wellFormed(window)).toBe(true);
    expect(window).toBe(`${"😀".repeat(10)}needle${"😀".repeat(20)}`);
    expect(sliceText(text, 5, 5)).toBe("");
  });
});

describe("repairing lone surrogates", () => {
  it("replaces each lone half and keeps pairs", () => {
    expect(repairText("a\ud800b")).toBe("a\ufffdb");
    expect(repairText("\udc00😀\ud83d")).toBe("\ufffd😀\ufffd");
    const fine = "plain 😀";
    expect(repairText(fine)).toBe(fine);
  });

  it("repairs alike where the engine has no check of its own", () => {
    const own = Object.getOwnPropertyDescriptor(String.prototype, "isWellFormed");
    delete (String.prototype as { isWellFormed?: unknown }).isWellFormed;
    try {
      expect(repairText("\udc00😀\ud83d")).toBe("\ufffd😀\ufffd");
      expect(repairText("fine 😀")).toBe("fine 😀");
    } finally {
      if (own) Object.defineProperty(String.prototype, "isWellFormed", own);
    }
  });

  it("repairs texts and keys anywhere in a value and shares what is unchanged", () => {
    const untouched = { name: "ok", list: [1, "two"] };
    const value = { pages: [untouched, { name: "bad\udfff", tags: ["\ud800"], map: { "k\ud800": "v" } }], n: 3 };
    const repaired = repairTexts(value);
    expect(repaired).toEqual({
      pages: [untouched, { name: "bad\ufffd", tags: ["\ufffd"], map: { "k\ufffd": "v" } }],
      n: 3,
    });
    expect(repaired.pages[0]).toBe(untouched);
    expect(value.pages[1].name).toBe("bad\udfff");
    expect(repairTexts(untouched)).toBe(untouched);
  });
});

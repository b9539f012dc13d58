import { describe, expect, it } from "vitest";
import { formatLiveValue, friendlyLiveError, isLiveSpecComplete, liveAgeText, parseLiveSpec, type LiveSpec } from "./liveDisplay";

const en = "en-US";

describe("formatLiveValue (en-US)", () => {
  it.each([
    // value, format, currency, text
    [null, "number", undefined, "—"],
    [undefined, undefined, undefined, "—"],
    [12345, "number", undefined, "12,345"],
    ["12345", "number", undefined, "12,345"],
    [" 42 ", undefined, undefined, "42"],
    ["", "number", undefined, "0"],
    ["0x10", "number", undefined, "16"],
    [1234.56789, "number", undefined, "1,234.568"],
    [0.000123456, "number", undefined, "0.0001235"],
    [-0.5, "bogus", undefined, "-0.5"],
    [0, "number", undefined, "0"],
    ["n/a", "number", undefined, "n/a"],
    [true, "number", undefined, "true"],
    [false, "currency", "usd", "false"],
    [1234.5, "text", undefined, "1234.5"],
    ["up", "text", undefined, "up"],
    [{ a: 1 }, "number", undefined, '{"a":1}'],
    [[1, 2], "text", undefined, "[1,2]"],
    [Infinity, "number", undefined, "Infinity"],
    // money
    [123456, "cents_currency", "usd", "$1,235"],
    [12.5, "currency", "usd", "$12.50"],
    [12.5, "currency", "jpy", "¥12.5"],
    [0.123456, "currency", "usd", "$0.1235"],
    [0, "currency", "usd", "$0.00"],
    [1000, "currency", "eur", "€1,000"],
    [999.996, "currency", "usd", "$1,000.00"],
    [5, "currency", undefined, "$5.00"],
    [5, "currency", "", "$5.00"],
    [-2.345, "currency", "usd", "-$2.35"],
    ["7.25", "cents_currency", "gbp", "£0.0725"],
    // codes the formatter refuses: the plain amount and the code
    [1234.5, "currency", "us", "1,234.5 US"],
    [50, "cents_currency", "x", "0.5 X"],
    [0.123456, "currency", "usdollar", "0.1235 USDOLLAR"],
  ])("%j as %s %s shows %j", (value, format, currency, text) => {
    expect(formatLiveValue(value, format, currency, en)).toBe(text);
  });

  it("rounds halves away from zero", () => {
    expect(formatLiveValue(2.5, "currency", "jpy", en)).toBe("¥2.5");
    expect(formatLiveValue(1.0005, "number", undefined, en)).toBe("1.001");
    expect(formatLiveValue(-1.0005, "number", undefined, en)).toBe("-1.001");
    expect(formatLiveValue(1500.5, "currency", "usd", en)).toBe("$1,501");
  });
});

describe("liveAgeText", () => {
  const now = 1_000_000_000_000;
  it.each([
    [-5_000, "just now"],
    [0, "just now"],
    [44_000, "just now"],
    [44_499, "just now"],
    [44_500, "1m ago"],
    [45_000, "1m ago"],
    [89_000, "1m ago"],
    [90_000, "2m ago"],
    [3_569_000, "59m ago"],
    [3_570_000, "1h ago"],
    [2849 * 60_000, "47h ago"],
    [2850 * 60_000, "2d ago"],
    [59 * 3_600_000, "2d ago"],
    [60 * 3_600_000, "3d ago"],
  ])("%i ms old reads %j", (age, text) => {
    expect(liveAgeText(now - age, now)).toBe(text);
  });

  it("measures against the clock when no present time is given", () => {
    expect(liveAgeText(Date.now() - 120_000)).toBe("2m ago");
  });
});

describe("parseLiveSpec and isLiveSpecComplete", () => {
  it.each(["", "not json", "{}", "[]", '["https://a.b"]', "null", '{"url":5,"json_path":"a"}', '"https://x"'])(
    "%j is not a live spec",
    (text) => expect(parseLiveSpec(text)).toBeNull(),
  );

  it("keeps every key, the last of a repeated one", () => {
    expect(parseLiveSpec('{"url":"a","url":"https://b","x":{"y":1}}')).toEqual({ url: "https://b", x: { y: 1 } });
  });

  it.each([
    ['{"url":"https://api.example.org/x","json_path":"a.b"}', true],
    ['{"url":"http://h","json_path":" a "}', true],
    ['{"url":"HTTPS://api.example.org","json_path":"a"}', false],
    ['{"url":"https://api.example.org/a b","json_path":"a"}', false],
    ['{"url":"https://","json_path":"a"}', false],
    ['{"url":"ftp://example.org","json_path":"a"}', false],
    ['{"url":"https://api.example.org","json_path":"   "}', false],
    ['{"url":"https://api.example.org"}', false],
    ['{"url":"https://api.example.org","json_path":5}', false],
  ])("%s complete: %s", (text, complete) => {
    expect(isLiveSpecComplete(parseLiveSpec(text))).toBe(complete);
  });

  it("an absent live spec is not complete", () => expect(isLiveSpecComplete(null)).toBe(false));
});

describe("friendlyLiveError", () => {
  const preset: LiveSpec = { url: "https://x", preset: "github" };
  const bare: LiveSpec = { url: "https://x" };
  const custom: LiveSpec = { url: "https://x", preset: "custom" };
  it.each([
    ["No field “stars” in the response", preset, "Nothing found — check the details"],
    ["The field “a” is empty in the response", bare, "Nothing found — check the details"],
    ["No field “stars” in the response", custom, "No field “stars” in the response"],
    ["No field “stars” in the response", null, "No field “stars” in the response"],
    ["api.github.com answered 404", preset, "api.github.com answered 404"],
  ])("%j for %j reads %j", (error, spec, text) => {
    expect(friendlyLiveError(error, spec)).toBe(text);
  });
});

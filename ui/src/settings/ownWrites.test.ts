// Matching the core's echo against what the window sent: the core writes its own JSON (its key order, null
// for an absent optional field), so sameness is of values, not of texts.
import { describe, expect, it } from "vitest";
import type { AppConfig } from "../shared/model";
import { matchEcho, sameJson } from "./ownWrites";

describe("sameJson", () => {
  it.each([
    [{ a: 1, b: [1, { c: "x" }] }, { b: [1, { c: "x" }], a: 1 }, true],
    [{ a: 1, emoji: undefined }, { a: 1, emoji: null }, true],
    [{ a: 1 }, { a: 1, kind: null }, true],
    [{ a: 1 }, { a: 1, kind: "clipboard" }, false],
    [{ a: [1, 2] }, { a: [1, 2, 3] }, false],
    [{ a: [] }, { a: {} }, false],
    [{ a: "1" }, { a: 1 }, false],
    [{ a: 0 }, { a: null }, false],
  ])("%j and %j: %s", (a, b, same) => {
    expect(sameJson(a, b)).toBe(same);
    expect(sameJson(b, a)).toBe(same);
  });
});

describe("matchEcho", () => {
  const write = (name: string) => ({ hotkey: "Ctrl+Space", theme: name, pages: [] }) as AppConfig;

  it("passes over an older write's echo, knows the newest, and takes anything else as from elsewhere", () => {
    const [w1, w2, w3] = [write("1"), write("2"), write("3")];
    const outstanding = [w1, w2, w3];
    expect(matchEcho(outstanding, JSON.parse(JSON.stringify(w2)))).toEqual({ kind: "older" });
    // The echo of write 2 means write 1's has gone by (or never comes).
    expect(outstanding).toEqual([w3]);
    expect(matchEcho(outstanding, write("elsewhere"))).toEqual({ kind: "elsewhere" });
    expect(matchEcho(outstanding, JSON.parse(JSON.stringify(w3)))).toEqual({ kind: "newest", written: w3 });
    expect(outstanding).toEqual([]);
    expect(matchEcho(outstanding, w3)).toEqual({ kind: "elsewhere" });
  });
});

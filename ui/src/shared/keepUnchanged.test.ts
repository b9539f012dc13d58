import { describe, expect, it } from "vitest";
import { keepUnchanged } from "./keepUnchanged";

const snippet = (id: string, content = "echo hi") => ({ id, name: id, content, col: 0, row: null, col_span: 1 });

describe("keepUnchanged", () => {
  it("gives the previous copy back when nothing changed", () => {
    const previous = { hotkey: "Ctrl+Space", pages: [{ id: "p", snippets: [snippet("a"), snippet("b")] }] };
    expect(keepUnchanged(previous, structuredClone(previous))).toBe(previous);
  });

  it("keeps the unchanged records of a changed configuration", () => {
    const previous = {
      pages: [
        { id: "p1", snippets: [snippet("a"), snippet("b")] },
        { id: "p2", snippets: [snippet("c")] },
      ],
    };
    const next = structuredClone(previous);
    next.pages[0].snippets[1].content = "changed";
    next.pages.push({ id: "p3", snippets: [] });
    const kept = keepUnchanged(previous, next);
    expect(kept).toEqual(next);
    expect(kept).not.toBe(previous);
    expect(kept.pages[0]).not.toBe(previous.pages[0]);
    expect(kept.pages[0].snippets[0]).toBe(previous.pages[0].snippets[0]);
    expect(kept.pages[0].snippets[1]).toBe(next.pages[0].snippets[1]);
    expect(kept.pages[1]).toBe(previous.pages[1]);
  });

  it.each<[string, unknown, unknown]>([
    ["a field added", { a: 1 }, { a: 1, b: null }],
    ["a field gone", { a: 1, b: null }, { a: 1 }],
    ["null against a missing field", { a: 1, b: null }, { a: 1, c: null }],
    ["a shorter list", [1, 2], [1]],
    ["a list for an object", { 0: 1 }, [1]],
    ["an object for a list", [1], { 0: 1 }],
    ["a number for its text", { a: 1 }, { a: "1" }],
    ["null for an object", { a: {} }, { a: null }],
  ])("takes the new value on %s", (_, previous, next) => {
    const kept = keepUnchanged(previous, next);
    expect(kept).toEqual(next);
    expect(kept).not.toBe(previous);
  });

  it("keeps a field named __proto__ a field", () => {
    const previous = { a: { x: 1 } };
    const next = JSON.parse('{"__proto__": {"x": 1}, "a": {"x": 1}}') as Record<string, unknown>;
    const kept = keepUnchanged(previous, next);
    expect(Object.keys(kept)).toEqual(["__proto__", "a"]);
    expect(Object.getPrototypeOf(kept)).toBe(Object.prototype);
    expect(kept.a).toBe(previous.a);
  });
});

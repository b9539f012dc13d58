import { afterEach, describe, expect, it, vi } from "vitest";
import { jsonText, keptTextLength } from "./jsonText";

const long = "x".repeat(keptTextLength);

function snippet(id: string, content: string) {
  return { id, name: `Snippet ${id}`, content, description: "", content_type: "text", col: 0, row: null, col_span: 1 };
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("jsonText", () => {
  it.each<[string, unknown]>([
    ["a number", 1.5],
    ["a text with quotes and a line break", 'say "hi"\n'],
    ["null", null],
    ["undefined", undefined],
    ["a function", () => 1],
    ["non-finite numbers", [NaN, Infinity, -0]],
    ["holes and undefined in a list", [undefined, () => 1, , 2]], // eslint-disable-line no-sparse-arrays
    ["undefined fields", { a: undefined, b: 1, c: () => 1 }],
    ["a date and a boxed text", { when: new Date(0), text: new String("ab") }],
    ["an object with toJSON", { nested: { toJSON: () => "mine" } }],
    ["a prototype-less object", Object.assign(Object.create(null) as object, { a: 1 })],
    ["a configuration", { theme: "nord", pages: [{ id: "p", snippets: [snippet("1", long), snippet("2", "")] }] }],
    ["unpaired surrogates", { text: "\ud800 and \udc00" }],
  ])("gives JSON.stringify's text for %s", (_, value) => {
    expect(jsonText(value)).toBe(JSON.stringify(value));
    // A second time, from what it kept.
    expect(jsonText(value)).toBe(JSON.stringify(value));
  });

  it("writes a long record out once while its fields stay, and afresh once one changes", () => {
    const big = snippet("1", long);
    const config = { pages: [{ id: "p", snippets: [big, snippet("2", "hi")] }] };
    const first = jsonText(config);
    const stringify = vi.spyOn(JSON, "stringify");
    const edited = { ...config, pages: [{ ...config.pages[0], name: "Renamed" }] };
    expect(jsonText(edited)).toBe(JSON.stringify(edited));
    expect(stringify.mock.calls.some(([value]) => value === big)).toBe(false);
    expect(first).toBe(JSON.stringify(config));

    // Changed in place, a field or a key: the kept text is not used.
    big.name = "Changed in place";
    expect(jsonText(config)).toBe(JSON.stringify(config));
    Object.assign(big, { extra: true });
    expect(jsonText(config)).toBe(JSON.stringify(config));
    delete (big as { extra?: boolean }).extra;
    big.content = `${long}y`;
    expect(jsonText(config)).toBe(JSON.stringify(config));
  });
});

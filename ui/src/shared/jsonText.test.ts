import { afterEach, describe, expect, it, vi } from "vitest";
import { HeldRecords, heldRecordLength } from "./heldRecords";
import { jsonText } from "./jsonText";

const long = "x".repeat(heldRecordLength);

function snippet(id: string, content: string) {
  return { id, name: `Snippet ${id}`, content, description: "", content_type: "text", col: 0, row: null, col_span: 1 };
}

/** The core's side: keeps what is handed over and puts each call's text together. */
function core() {
  const texts = new Map<string, string>();
  return {
    texts,
    take({ text, handOvers }: ReturnType<typeof jsonText>): string {
      for (const { message } of handOvers) {
        const space = message.indexOf(" ");
        expect(message.startsWith("\u0002")).toBe(true);
        texts.set(message.slice(1, space), message.slice(space + 1));
      }
      // eslint-disable-next-line no-control-regex -- the markers around a held text's id are control characters
      return (text as string).replace(/\u0002([^\u0003]*)\u0003/g, (_, id: string) => texts.get(id) as string);
    },
  };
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
    ["holes and undefined in a list", [undefined, () => 1, , 2]], // eslint-disable-line no-sparse-arrays -- a hole is one of the cases
    ["undefined fields", { a: undefined, b: 1, c: () => 1 }],
    ["a date and a boxed text", { when: new Date(0), text: new String("ab") }],
    ["an object with toJSON", { nested: { toJSON: () => "mine" } }],
    ["a prototype-less object", Object.assign(Object.create(null) as object, { a: 1 })],
    ["a configuration", { theme: "nord", pages: [{ id: "p", snippets: [snippet("1", long), snippet("2", "")] }] }],
    ["a big record with undefined and odd fields", { s: { a: long, b: undefined, c: "\ud800\n\u2028", d: -0 } }],
    ["unpaired surrogates", { text: "\ud800 and \udc00" }],
  ])("gives JSON.stringify's text for %s, with big records held or not", (_, value) => {
    expect(jsonText(value).text).toBe(JSON.stringify(value));
    const held = new HeldRecords();
    const { take } = core();
    if (value === undefined || typeof value === "function") {
      expect(jsonText(value, held).text).toBeUndefined();
      return;
    }
    expect(take(jsonText(value, held))).toBe(JSON.stringify(value));
    // A second time, the big records named.
    expect(take(jsonText(value, held))).toBe(JSON.stringify(value));
  });

  it("hands a long record over once while its fields stay, and afresh once one changes", () => {
    const held = new HeldRecords();
    const { take, texts } = core();
    const big = snippet("1", long);
    const config = { pages: [{ id: "p", snippets: [big, snippet("2", "hi")] }] };
    expect(take(jsonText(config, held))).toBe(JSON.stringify(config));
    expect(texts.size).toBe(1);

    const stringify = vi.spyOn(JSON, "stringify");
    const edited = { ...config, pages: [{ ...config.pages[0], name: "Renamed" }] };
    const call = jsonText(edited, held);
    expect(call.handOvers).toEqual([]);
    expect(call.text).toContain("\u0002p1\u0003");
    expect(stringify.mock.calls.some(([value]) => value === big)).toBe(false);
    stringify.mockRestore();
    expect(take(call)).toBe(JSON.stringify(edited));

    // Changed in place, a field or a key: handed over again under a new id.
    big.name = "Changed in place";
    expect(take(jsonText(config, held))).toBe(JSON.stringify(config));
    Object.assign(big, { extra: true });
    expect(take(jsonText(config, held))).toBe(JSON.stringify(config));
    delete (big as { extra?: boolean }).extra;
    big.content = `${long}y`;
    expect(take(jsonText(config, held))).toBe(JSON.stringify(config));
    expect([...texts.keys()]).toEqual(["p1", "p2", "p3", "p4"]);
  });

  it("hands a record over again once the core no longer holds it", () => {
    const held = new HeldRecords();
    const config = { s: snippet("1", long) };
    expect(jsonText(config, held).handOvers.map((h) => h.id)).toEqual(["p1"]);
    held.putBack(null, { add: {}, drop: ["p1"] });
    expect(jsonText(config, held).handOvers.map((h) => h.id)).toEqual(["p2"]);
    held.notHeld("p2");
    expect(jsonText(config, held).handOvers.map((h) => h.id)).toEqual(["p3"]);
  });
});

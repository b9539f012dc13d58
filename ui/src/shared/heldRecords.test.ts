import { describe, expect, it } from "vitest";
import { type Held, HeldRecords, heldRecordLength } from "./heldRecords";
import { jsonText } from "./jsonText";

const long = (c: string) => c.repeat(heldRecordLength);

function snippet(id: string, content: string) {
  return { id, name: `Snippet ${id}`, content, description: "", content_type: "image", col: 1, row: 2, col_span: 1, row_span: 1 };
}

function configWith(...snippets: ReturnType<typeof snippet>[]) {
  return { hotkey: "Ctrl+Space", pages: [{ id: "p", name: "Page", cell_budget: 24, snippets }], theme: "nord" };
}

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

/**
 * The core's side as src/lib/held_records.cpp does it: each big record the page holds named, a new one added
 * under an id of the core's, the ones left out of two configurations in a row dropped.
 */
function fakeCore() {
  const ids = new Map<string, string>(); // text → id the page holds
  const used = new Map<string, number>();
  let sent = 0;
  let last = 0;
  return (config: unknown): { value: Json; held: Held } => {
    sent += 1;
    const held: Held = { add: {}, drop: [] };
    const name = (value: Json): Json => {
      if (value === null || typeof value !== "object") return value;
      if (Array.isArray(value)) return value.map(name);
      const text = JSON.stringify(value);
      if (Object.values(value).every((v) => v === null || typeof v !== "object") && text.length >= heldRecordLength) {
        let id = ids.get(text);
        if (id === undefined) {
          id = `c${++last}`;
          ids.set(text, id);
          held.add[id] = JSON.parse(text) as Record<string, unknown>;
        }
        used.set(id, sent);
        return { "\u0002": id };
      }
      return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, name(v)]));
    };
    const value = name(JSON.parse(JSON.stringify(config)) as Json);
    for (const [text, id] of ids) {
      if ((used.get(id) ?? 0) + 2 <= sent) {
        held.drop.push(id);
        ids.delete(text);
      }
    }
    // As the script carries it: a fresh value each time.
    return JSON.parse(JSON.stringify({ value, held })) as { value: Json; held: Held };
  };
}

describe("HeldRecords", () => {
  it("puts each configuration back together as it was, sending each big record once", () => {
    const page = new HeldRecords();
    const send = fakeCore();
    const image = snippet("1", long("A"));
    const log = snippet("2", long("B"));
    const configs = [
      configWith(image, log, snippet("3", "small")),
      configWith(image, log, snippet("3", "renamed")),
      configWith(log),
      configWith(log, snippet("4", long("C"))),
      configWith(snippet("4", long("C"))),
      configWith(),
      configWith(image),
    ];
    const added: string[][] = [];
    for (const config of configs) {
      const { value, held } = send(config);
      added.push(Object.keys(held.add));
      expect(page.putBack(value, held)).toEqual(config);
    }
    expect(added).toEqual([["c1", "c2"], [], [], ["c3"], [], [], ["c4"]]);
  });

  it("hands out copies, so that a record changed in place does not change the next configuration", () => {
    const page = new HeldRecords();
    const core = fakeCore();
    const config = configWith(snippet("1", long("A")));
    const a = page.putBack(...unpack(core(config))) as typeof config;
    a.pages[0].snippets[0].name = "Changed";
    const b = page.putBack(...unpack(core(config))) as typeof config;
    expect(b).toEqual(config);
    expect(b.pages[0].snippets[0]).not.toBe(a.pages[0].snippets[0]);
  });

  it("names a record it was given while its fields stay, and the text of the call is JSON.stringify's", () => {
    const page = new HeldRecords();
    const core = fakeCore();
    const config = configWith(snippet("1", long("A")), snippet("2", "small"));
    const received = page.putBack(...unpack(core(config))) as typeof config;
    const call = jsonText({ cmd: "save_config_cmd", args: { config: received } }, page);
    expect(call.handOvers).toEqual([]);
    expect(call.text).toContain("\u0002c1\u0003");
    const whole = (call.text as string).replace("\u0002c1\u0003", JSON.stringify(config.pages[0].snippets[0]));
    expect(whole).toBe(JSON.stringify({ cmd: "save_config_cmd", args: { config } }));

    received.pages[0].snippets[0].name = "Renamed";
    expect(jsonText(received, page).handOvers.map((h) => h.id)).toEqual(["p1"]);
  });

  it("refuses a configuration that names a record it does not hold", () => {
    const page = new HeldRecords();
    expect(() => page.putBack({ pages: [{ "\u0002": "c9" }] }, { add: {}, drop: [] })).toThrow(/c9/);
    // What came with it is held all the same.
    const record = { content: long("A") };
    expect(page.putBack([{ "\u0002": "c1" }], { add: { c1: record }, drop: [] })).toEqual([record]);
  });
});

function unpack({ value, held }: { value: Json; held: Held }): [Json, Held] {
  return [value, held];
}

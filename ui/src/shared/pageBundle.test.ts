import { afterEach, describe, expect, it, vi } from "vitest";
import type { Page, Snippet } from "./model";
import { compressToEncodedURIComponent } from "lz-string";
import {
  buildPageBundle,
  bundleFileName,
  decodeShareData,
  encodeShareData,
  maxBundleDepth,
  maxBundleTextLength,
  parsePageBundle,
  readBundleText,
  reassignPageIds,
} from "./pageBundle";

const snippet = (id: string): Snippet => ({
  id,
  name: id,
  content: "x",
  description: "",
  content_type: "code",
  col: 0,
  row: 0,
  col_span: 2,
  row_span: 1,
});
const page = (id: string, snippets: Snippet[] = []): Page => ({ id, name: `Name ${id}`, cell_budget: 12, snippets, emoji: "🔧" });

afterEach(() => vi.restoreAllMocks());

describe("buildPageBundle", () => {
  it.each([
    ["two pages, no name", [page("a"), page("b")], undefined, "My Pages"],
    ["one page, no name", [page("a")], "", "Name a"],
    ["one page, given name", [page("a")], "Library", "Library"],
    ["no pages", [], undefined, "My Pages"],
  ])("%s", (_, pages, name, expected) => {
    expect(buildPageBundle(pages, name).metadata.name).toBe(expected);
  });

  it("counts, stamps the time in UTC and keeps the list itself", () => {
    vi.useFakeTimers({ now: Date.UTC(2025, 0, 2, 3, 4, 5, 6) });
    const pages = [page("a", [snippet("1"), snippet("2")]), page("b", [snippet("3")])];
    const bundle = buildPageBundle(pages, "Onboarding", undefined, "Kestrova");
    vi.useRealTimers();
    expect(bundle.pages).toBe(pages);
    expect(bundle.metadata).toStrictEqual({
      format_version: 1,
      name: "Onboarding",
      description: "",
      author: "Kestrova",
      created_at: "2025-01-02T03:04:05.006Z",
      page_count: 2,
      snippet_count: 3,
    });
    expect(Object.keys(bundle)).toEqual(["metadata", "pages"]);
  });
});

describe("reassignPageIds", () => {
  it("reads the clock once, numbers from 0 and leaves the bundle given alone", () => {
    const now = vi.spyOn(Date, "now").mockReturnValueOnce(1700000000123).mockReturnValue(9);
    const bundle = buildPageBundle([page("a", [snippet("1"), snippet("2")]), page("b"), page("c", [snippet("3")])]);
    const before = structuredClone(bundle);
    Object.freeze(bundle.pages);

    const result = reassignPageIds(bundle);

    expect(now).toHaveBeenCalledTimes(1);
    expect(bundle).toStrictEqual(before);
    expect(result.metadata).toBe(bundle.metadata);
    expect(result.pages.map((p) => [p.id, p.snippets.map((s) => s.id)])).toEqual([
      ["page-1700000000123-0", ["snp-1700000000123-0-0", "snp-1700000000123-0-1"]],
      ["page-1700000000123-1", []],
      ["page-1700000000123-2", ["snp-1700000000123-2-0"]],
    ]);
    // Every other field is copied as it was.
    expect(result.pages[0]).toStrictEqual({ ...before.pages[0], id: result.pages[0].id, snippets: result.pages[0].snippets });
    expect(result.pages[0].snippets[1]).toStrictEqual({ ...before.pages[0].snippets[1], id: "snp-1700000000123-0-1" });
  });
});

describe("parsePageBundle", () => {
  const bundle = { metadata: { name: "x" }, pages: [] };
  it.each([
    ["a bundle with no pages", bundle, bundle],
    ["a bundle whose metadata is a list", { metadata: [], pages: [] }, { metadata: [], pages: [] }],
    ["a list", [], null],
    ["a number", 3, null],
    ["a text", "x", null],
    ["null", null, null],
    ["an empty object", {}, null],
    ["metadata without a page list and no name", { metadata: {}, pages: {} }, null],
    ["a page whose name is no text", { name: 3, snippets: [] }, null],
  ])("%s", (_, value, expected) => {
    expect(parsePageBundle(value)).toEqual(expected);
  });

  it("wraps a bare page into a one-page bundle with its counts", () => {
    const p = page("a", [snippet("s1"), snippet("s2")]);
    const b = parsePageBundle(p)!;
    expect(b.pages).toEqual([p]);
    expect(b.metadata).toMatchObject({ format_version: 1, name: "Name a", description: "", author: "", page_count: 1, snippet_count: 2 });
  });
});

describe("bundleFileName", () => {
  it.each([
    ["  Dev tools! ", "_Dev_tools_"],
    ["Dev Tools", "Dev_Tools"],
    ["My Pages", "My_Pages"],
    ["Привет мир", "_"],
    ["日本語", "pages"],
    ["tab\there", "tabhere"],
    ["a".repeat(150), "a".repeat(100)],
    ["", "pages"],
  ])("%j gives %j", (name, stem) => {
    expect(bundleFileName(name)).toBe(stem);
  });
});

describe("share encoding", () => {
  it("round-trips a bundle with emoji and images through the URI-safe form", () => {
    const image = "data:image/png;base64," + "iVBORw0KGgo".repeat(200);
    const b = buildPageBundle([{ ...page("a", [{ ...snippet("s1"), content: image, content_type: "image" }]), emoji: "🧪", name: "Tests 🧪 ü" }]);
    const encoded = encodeShareData(b);
    expect(encoded).toMatch(/^[A-Za-z0-9+\-$]*$/);
    expect(decodeShareData(encoded)).toEqual(JSON.parse(JSON.stringify(b)));
  });

  it.each([
    ["an empty text", ""],
    ["no lz-string data", "!!!not-data"],
    ["data that is no bundle", compressToEncodedURIComponent("[1,2]")],
    ["data that is no JSON", compressToEncodedURIComponent("{oops")],
    ["data nested too deep", compressToEncodedURIComponent("[".repeat(maxBundleDepth + 1) + "]".repeat(maxBundleDepth + 1))],
  ])("%s decodes to null", (_, text) => {
    expect(decodeShareData(text)).toBeNull();
  });

});

describe("readBundleText", () => {
  it("refuses text too large or nested too deep, and throws the engine's error for text that is not JSON", () => {
    expect(readBundleText("{}")).toEqual({});
    expect(readBundleText(`{"a":"${"[".repeat(500)}"}`)).toEqual({ a: "[".repeat(500) }); // brackets in a text count for nothing
    expect(readBundleText(String.raw`{"a":"\"${"[".repeat(200)}\\","b":[1]}`)).toEqual({ a: '"' + "[".repeat(200) + "\\", b: [1] });
    expect(readBundleText("[".repeat(maxBundleDepth + 1) + "]".repeat(maxBundleDepth + 1))).toBeUndefined();
    expect(readBundleText(" ".repeat(maxBundleTextLength + 1))).toBeUndefined();
    expect(() => readBundleText("not json")).toThrow(SyntaxError);
  });
});

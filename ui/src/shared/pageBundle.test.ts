import { afterEach, describe, expect, it, vi } from "vitest";
import type { Page, Snippet } from "./model";
import { buildPageBundle, reassignPageIds } from "./pageBundle";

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

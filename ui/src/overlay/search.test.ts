import { describe, expect, it } from "vitest";
import { page, snippet } from "../testing/overlayFixtures";
import { maxSearchedChars, searchPages } from "./search";

describe("searchPages", () => {
  const long = `${"x".repeat(50)} the deploy key goes here ${"y".repeat(80)}`;
  const pages = [
    page({ name: "Snippets for deploy" }, [
      snippet({ name: "deploy script", content_type: "command" }),
      snippet({ name: "Notes", content: long }),
      snippet({ name: "Vault", content_type: "secret", content: "deploy-token" }),
    ]),
    page({ name: "Deploy" }, [snippet({ name: "Staging", description: "how to deploy", col: null, row: null })]),
  ];

  it("ranks page names, snippet names, descriptions and contents, stable among equals", () => {
    const results = searchPages(pages, "  Deploy ");
    expect(results.map((r) => (r.type === "page" ? `page ${r.page.name}` : `${r.matchField} ${r.snippet.name}`))).toEqual([
      "page Deploy",
      "name deploy script",
      "page Snippets for deploy",
      "description Staging",
      "content Notes",
    ]);
    const content = results[4];
    const at = long.indexOf("deploy");
    expect(content.matchPreview).toBe(`...${long.slice(at - 20, at + 6 + 40)}...`);
    expect(content.pageIndex).toBe(0);
  });

  it("searches the beginning of a long content and cuts long previews", () => {
    const huge = [
      snippet({ name: "Log", content: `${"a".repeat(maxSearchedChars - 10)} early ${"b".repeat(1_000_000)} late` }),
      snippet({ name: "n".repeat(5000) + "ame" }),
      snippet({ name: "Other", description: "d".repeat(5000) + " found" }),
    ];
    const find = (q: string) => searchPages([page({ name: "P" }, huge)], q).map((r) => r.matchPreview.length);
    expect(find("early")).toEqual([3 + 20 + 5 + 4 + 3]);
    expect(find("late")).toEqual([]);
    expect(find("ame")).toEqual([203]);
    expect(find("found")).toEqual([203]);
  });

  it("finds nothing for blanks, and never searches secret contents", () => {
    expect(searchPages(pages, "   ")).toEqual([]);
    expect(searchPages(pages, "token")).toEqual([]);
  });
});

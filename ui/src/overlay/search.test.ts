import { describe, expect, it } from "vitest";
import { page, snippet } from "../testing/overlayFixtures";
import { searchPages } from "./search";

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

  it("finds nothing for blanks, and never searches secret contents", () => {
    expect(searchPages(pages, "   ")).toEqual([]);
    expect(searchPages(pages, "token")).toEqual([]);
  });
});

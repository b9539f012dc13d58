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

describe("searching by words and with a typo", () => {
  const pages = [
    page({ name: "Tools" }, [
      snippet({ name: "docker compose up", content_type: "command" }),
      snippet({ name: "git checkout main", content_type: "command" }),
      snippet({ name: "Reset", description: "git reset --hard" }),
      snippet({ name: "Notes", content: "compose the docker file first" }),
      snippet({ name: "Dock", content: "a harbour" }),
    ]),
  ];
  const names = (q: string) => searchPages(pages, q).map((r) => (r.type === "page" ? `page ${r.page.name}` : r.snippet.name));

  it.each([
    ["a swapped pair of letters", "dokcer", ["docker compose up"]],
    ["words in any order, names before contents", "compose docker", ["docker compose up", "Notes"]],
    ["a word mistyped at the beginning of a longer one", "git chk", ["git checkout main"]],
    ["a typo in a description", "git rest", ["Reset"]],
    ["one typo only", "dokcer compsoe", []],
    ["two-letter words are taken as typed", "up dk", []],
    ["contents take their words as typed", "harbor", []],
  ])("%s", (_what, q, expected) => {
    expect(names(q)).toEqual(expected);
  });

  it("keeps the whole query as typed ahead of words and typos", () => {
    expect(names("dock")).toEqual(["docker compose up", "Dock", "Notes"]);
    expect(names("git reset")).toEqual(["Reset"]);
    const ranked = names("docker");
    expect(ranked[0]).toBe("docker compose up");
  });
});

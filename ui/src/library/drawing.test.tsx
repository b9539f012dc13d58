// A cell shows what it copies: every library text snippet, drawn with the overlay's Markdown renderer, reads as
// its content, apart from the templates below, whose Markdown (bold labels, headings, lists) is meant to be drawn.
// Code, patterns, markup and commands that Markdown would change are "code" snippets and are drawn as written.
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { renderMarkdown } from "../overlay/markdown";
import { libraryPages } from "./index";

const markdownTemplates: readonly string[] = [
  "starter-developer/PR Description",
  "starter-designer/Design Brief",
  "starter-creator/Blog Outline",
  "starter-student/Cornell Notes",
  "starter-language/Ser vs Estar",
  "starter-founder/Investor Update",
  "starter-freelancer/Proposal",
  "starter-support/Escalation",
  "demo-showcase/Meeting Notes",
  "demo-showcase/Email Signature",
  "demo-showcase/Weekly Status",
  "meeting-templates/Action Item",
  "user-stories/Acceptance Criteria",
];

const blocks = new Set(["P", "H1", "H2", "H3", "H4", "H5", "H6", "UL", "OL", "LI", "PRE", "BLOCKQUOTE", "HR", "TABLE", "TR"]);

/** The text a reader sees: blanks collapsed outside <pre>, a line per block and <br>, list markers, images marked. */
function visibleText(root: Element): string {
  let out = "";
  const newline = () => {
    if (out !== "" && !out.endsWith("\n")) out += "\n";
  };
  const walk = (node: Node, pre: boolean) => {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = node.textContent ?? "";
      const parent = node.parentElement;
      // Blank text between blocks is not drawn.
      if (!pre && text.trim() === "" && parent && blocks.has(parent.tagName) && !["P", "LI"].includes(parent.tagName)) return;
      out += pre ? text : text.replace(/\s+/g, " ");
      return;
    }
    if (!(node instanceof Element)) return;
    const tag = node.tagName;
    if (tag === "BR") {
      out += "\n";
      return;
    }
    if (tag === "IMG") {
      out += "[image]";
      return;
    }
    if (blocks.has(tag)) newline();
    if (tag === "LI") {
      const list = node.parentElement;
      const start = Number(list?.getAttribute("start") ?? 1);
      out += list?.tagName === "OL" ? `${start + [...list.children].indexOf(node)}. ` : "• ";
    }
    if (tag === "HR") out += "———";
    for (const child of node.childNodes) walk(child, pre || tag === "PRE");
    if (blocks.has(tag)) newline();
  };
  walk(root, false);
  return out;
}

/** Lines as read: blank lines and runs of blanks inside a line are spacing, leading blanks are indentation. */
function asRead(text: string, dropIndent: boolean): string[] {
  return text
    .split("\n")
    .map((line) => (dropIndent ? line.trimStart() : line).trimEnd().replace(/(\S)\s+/g, "$1 "))
    .filter((line) => line.trim() !== "");
}

function drawn(content: string): string {
  const host = document.createElement("div");
  host.innerHTML = renderToStaticMarkup(renderMarkdown(content));
  return visibleText(host);
}

const textSnippets = (lp: (typeof libraryPages)[number]) => lp.page.snippets.filter((s) => s.content_type === "text");

describe("library snippets drawn as Markdown", () => {
  it.each(libraryPages.map((lp) => [lp.id, lp] as const))("%s: every text cell reads as what it copies", (_id, lp) => {
    for (const s of textSnippets(lp)) {
      if (markdownTemplates.includes(`${lp.id}/${s.name}`)) continue;
      // The drawing has no indentation of its own: a leading blank that the content has and the drawing lost counts.
      expect(asRead(drawn(s.content), true), `${lp.id}/${s.name}`).toEqual(asRead(s.content, false));
    }
  });

  it("names only templates that exist, are text and are drawn as Markdown", () => {
    for (const key of markdownTemplates) {
      const [id, name] = key.split("/");
      const s = libraryPages.find((lp) => lp.id === id)?.page.snippets.find((x) => x.name === name);
      expect(s?.content_type, key).toBe("text");
      expect(asRead(drawn(s!.content), true), key).not.toEqual(asRead(s!.content, false));
    }
  });

  it("catches what Markdown changes", () => {
    const cases: [string, boolean][] = [
      ["git status", true],
      ["Ctrl+Z  ·  Ctrl+Shift+Z", true],
      ["1. first\n2. second", true],
      ["Hi {{name}},\n\nThanks!", true],
      ["(\\.[\\w-]+)", false],
      ["COUNT(*) > COUNT(*)", false],
      ['if __name__ == "__main__":', false],
      ["if x:\n    y()", false],
      ["&amp; &lt;", false],
      ["<p>\n</p>", false],
      ["- item", false],
      ["![alt](a.png)", false],
      ["{{a}}_{{b}}_{{c}}", false],
    ];
    const reads = (content: string) => JSON.stringify(asRead(drawn(content), true)) === JSON.stringify(asRead(content, false));
    expect(cases.map(([content]) => [content, reads(content)])).toEqual(cases);
  });
});

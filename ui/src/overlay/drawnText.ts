// What a text cell copies: its Markdown as the cell draws it, as plain text without the markup and as the
// HTML of that same drawing, so a paste into a plain field and one into a document both show what the cell
// showed. The HTML is the serialised rendering (react-markdown with no raw HTML): every text and attribute in
// it is escaped by the DOM, and links keep only the addresses the cell keeps.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { renderMarkdown } from "./markdown";

export interface DrawnText {
  text: string;
  html: string;
}

// Blocks drawn apart from what is around them by a blank line, and those drawn on a line of their own.
// (Without the table extension, Markdown has no tables.)
const spacedBlocks = new Set(["P", "H1", "H2", "H3", "H4", "H5", "H6", "PRE", "BLOCKQUOTE", "UL", "OL", "HR"]);
const lineBlocks = new Set(["LI", "DIV"]);

/** The text a drawn element shows, laid out in lines: whitespace collapsed as the page draws it outside `pre`. */
export function plainTextOf(root: Element): string {
  let out = "";
  const trailingNewlines = () => out.length - out.replace(/\n+$/, "").length;
  const breakLines = (n: number) => {
    // A list item's first block goes on its marker's line.
    if (/(^|\n) *(• |\d+\. )$/.test(out)) return;
    out = out.replace(/ +$/, "");
    if (out !== "" && trailingNewlines() < n) out += "\n".repeat(n - trailingNewlines());
  };
  const write = (text: string, pre: boolean) => {
    if (pre) {
      out += text;
      return;
    }
    const collapsed = text.replace(/\s+/g, " ");
    // A space that starts a line, or follows one, is not drawn.
    out += out === "" || /[\n ]$/.test(out) ? collapsed.replace(/^ /, "") : collapsed;
  };
  const walk = (node: Node, pre: boolean) => {
    if (node.nodeType === Node.TEXT_NODE) {
      write(node.nodeValue ?? "", pre);
      return;
    }
    if (!(node instanceof Element)) return;
    const tag = node.tagName;
    if (node.classList.contains("picture-by-address-note") || node.classList.contains("color-swatch")) return;
    if (tag === "BR") {
      breakLines(0);
      out += "\n";
      return;
    }
    if (tag === "IMG") {
      write(node.getAttribute("alt") ?? "", pre);
      return;
    }
    const spaced = spacedBlocks.has(tag) && node.parentElement?.tagName !== "LI";
    if (spaced) breakLines(2);
    else if (lineBlocks.has(tag) || spacedBlocks.has(tag)) breakLines(1);
    if (tag === "LI") {
      const list = node.parentElement;
      let depth = 0;
      for (let up = list?.parentElement; up && up !== root; up = up.parentElement) if (up.tagName === "LI") depth += 1;
      out += "  ".repeat(depth);
      if (list?.tagName === "OL") {
        const start = Number(list.getAttribute("start") ?? "1");
        out += `${start + Array.prototype.indexOf.call(list.children, node)}. `;
      } else {
        out += "• ";
      }
    }
    for (const child of Array.from(node.childNodes)) walk(child, pre || tag === "PRE");
    if (tag === "PRE") out = out.replace(/\n+$/, "");
    if (spaced) breakLines(2);
    else if (lineBlocks.has(tag)) breakLines(1);
  };
  walk(root, false);
  return out.replace(/^\n+|\s+$/g, "");
}

/** A Markdown content as its cell draws it: the plain text and the HTML. */
export function drawnMarkdown(content: string): DrawnText {
  const host = document.createElement("div");
  const root = createRoot(host);
  try {
    flushSync(() => root.render(renderMarkdown(content)));
    return { text: plainTextOf(host), html: `<meta charset="utf-8">${host.innerHTML}` };
  } finally {
    root.unmount();
  }
}

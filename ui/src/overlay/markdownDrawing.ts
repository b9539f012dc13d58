// What a Markdown text draws, worked out in the content worker for the cells the page will draw: react-markdown's
// own pipeline up to its HTML tree, with its address rules applied, as a small tree the page turns into
// elements (markdown.tsx). The pipeline's work, done on the page, left most of a Markdown cell's memory there.
import { toTree, urlTransform, type TreeNode } from "./markdownLinks";

/** A text, or an element: its tag, its properties as React names them, its children. */
export type DrawnNode = string | DrawnElement;
export type DrawnElement = [tag: string, props: Record<string, string | number> | null, ...children: DrawnNode[]];

// The properties Markdown's elements carry; an element with any other is left to react-markdown, as are tables
// (it drops the white space between their parts).
const tableTags = new Set(["table", "thead", "tbody", "tfoot", "tr", "td", "th"]);
const urlProperties = new Set(["href", "src"]);
const textProperties = new Set(["title", "alt"]);

class NotDrawable extends Error {}

function drawnProps(properties: Record<string, unknown>): Record<string, string | number> | null {
  const props: Record<string, string | number> = {};
  for (const [name, value] of Object.entries(properties)) {
    if (value === undefined || value === null) continue;
    if (urlProperties.has(name)) {
      const kept = urlTransform(String(value), name);
      if (kept !== undefined && kept !== null) props[name] = kept;
    } else if (textProperties.has(name) && typeof value === "string") props[name] = value;
    else if (name === "className" && Array.isArray(value)) props.className = value.join(" ");
    else if (name === "start" && typeof value === "number") props.start = value;
    else throw new NotDrawable(name);
  }
  return Object.keys(props).length > 0 ? props : null;
}

function drawnChildren(children: readonly TreeNode[]): DrawnNode[] {
  const drawn: DrawnNode[] = [];
  for (const child of children) {
    // Raw HTML is drawn as the text it is; comments are not drawn.
    if (child.type === "text" || child.type === "raw") drawn.push(child.value ?? "");
    else if (child.type === "element") {
      if (tableTags.has(child.tagName ?? "")) throw new NotDrawable(child.tagName);
      drawn.push([child.tagName ?? "", drawnProps(child.properties ?? {}), ...drawnChildren(child.children ?? [])]);
    } else if (child.type !== "comment") throw new NotDrawable(child.type);
  }
  return drawn;
}

/** The drawing of a Markdown text, or null when it holds something only react-markdown draws. */
export function markdownDrawing(text: string): DrawnNode[] | null {
  try {
    return drawnChildren((toTree.runSync(toTree.parse(text)) as TreeNode).children ?? []);
  } catch (error) {
    if (error instanceof NotDrawable) return null;
    throw error;
  }
}

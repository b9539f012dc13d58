// The Markdown syntax tree of a text, as react-markdown's own parse makes it: worked out in the content worker
// for the cells the page will draw, and handed to react-markdown in place of its parse (markdown.tsx).
import type { Root } from "mdast";
import remarkParse from "remark-parse";
import { unified } from "unified";

const parser = unified().use(remarkParse);

export function markdownSyntax(text: string): Root {
  return parser.parse(text);
}

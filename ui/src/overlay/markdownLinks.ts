// What the Markdown of a text snippet parses to and where its links and pictures point: the overlay draws it
// with these plugins and address rules, and the import preview reads the same tree to list its addresses.
import { defaultUrlTransform } from "react-markdown";
import remarkBreaks from "remark-breaks";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";

export const openedByShell = new Set(["http:", "https:", "mailto:", "tel:"]);

/** Links keep only the addresses the default program is given; any other loses its address (and its link). */
export function keepOpenableUrl(url: string): string | undefined {
  try {
    return openedByShell.has(new URL(url).protocol) ? url : undefined;
  } catch {
    return undefined;
  }
}

export const remarkPlugins = [remarkBreaks];

// Pictures keep their address for the placeholder that names it; links keep only what may be opened.
export const urlTransform = (url: string, key: string): string | undefined =>
  key === "href" ? keepOpenableUrl(url) : defaultUrlTransform(url);

// react-markdown's own pipeline up to the HTML tree, raw HTML kept as the text it is drawn as.
export const toTree = unified().use(remarkParse).use(remarkPlugins).use(remarkRehype, { allowDangerousHtml: true });

/** A node of that tree, as far as the overlay reads it. */
export interface TreeNode {
  type: string;
  value?: string;
  tagName?: string;
  properties?: Record<string, unknown>;
  children?: TreeNode[];
}

/**
 * The addresses a Markdown text links to and shows pictures from, as drawn: inline, reference and angle-bracket
 * links alike, after the same address rules, so a link that loses its address is not listed.
 */
export function markdownAddresses(text: string): { links: string[]; images: string[] } {
  const found = { links: [] as string[], images: [] as string[] };
  const walk = (node: TreeNode) => {
    if (node.type === "element") {
      const props = node.properties ?? {};
      if (node.tagName === "a" && "href" in props) {
        const href = urlTransform(String(props.href ?? ""), "href");
        if (href) found.links.push(href);
      } else if (node.tagName === "img" && "src" in props) {
        const src = urlTransform(String(props.src ?? ""), "src");
        if (src) found.images.push(src);
      }
    }
    node.children?.forEach(walk);
  };
  walk(toTree.runSync(toTree.parse(text)) as TreeNode);
  return found;
}

// The page bundle: the form in which pages leave and enter the program (files, share links, the library).
import type { Page } from "./model";

export interface PageBundleMetadata {
  format_version: number;
  name: string;
  description: string;
  author: string;
  created_at: string;
  page_count: number;
  snippet_count: number;
}

export interface PageBundle {
  metadata: PageBundleMetadata;
  pages: Page[];
}

/** Wraps pages into a bundle; `pages` is the list given, not a copy. */
export function buildPageBundle(pages: Page[], name?: string, description?: string, author?: string): PageBundle {
  return {
    metadata: {
      format_version: 1,
      name: name ? name : pages.length === 1 ? pages[0].name : "My Pages",
      description: description || "",
      author: author || "",
      created_at: new Date().toISOString(),
      page_count: pages.length,
      snippet_count: pages.reduce((sum, page) => sum + page.snippets.length, 0),
    },
    pages,
  };
}

/** Copies the bundle with fresh page and snippet ids, all from one reading of the clock. */
export function reassignPageIds(bundle: PageBundle): PageBundle {
  const t = Date.now();
  return {
    ...bundle,
    pages: bundle.pages.map((page, i) => ({
      ...page,
      id: `page-${t}-${i}`,
      snippets: page.snippets.map((snippet, j) => ({ ...snippet, id: `snp-${t}-${i}-${j}` })),
    })),
  };
}

// The page bundle: the form in which pages leave and enter the program (files, share links, the library).
import { compressToEncodedURIComponent } from "lz-string";
import { decompressUriBounded } from "./lzBounded";
import type { Page } from "./model";
import { servers } from "./servers";
import { cutText } from "./text";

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

/** The extension of page-bundle files, without the dot. */
export const bundleExtension = "kesp";

/** The start of a share link: the build's share address, or, when the build names none, the import link itself,
 * which any installed copy opens. */
export function shareBaseUrl(): string {
  return servers().shareAddress ?? "kestrova://import/";
}

/** A share link of an encoded bundle: the share address, "#" and the encoding; or the import link. */
export function shareLink(encoded: string): string {
  return servers().shareAddress ? `${shareBaseUrl()}#${encoded}` : `${shareBaseUrl()}${encoded}`;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null;

/** A bundle, or a bare page wrapped into one; null for anything else. Only the shape is tested. */
export function parsePageBundle(value: unknown): PageBundle | null {
  if (!isObject(value)) return null;
  if (isObject(value.metadata) && Array.isArray(value.pages)) return value as unknown as PageBundle;
  if (typeof value.name === "string" && Array.isArray(value.snippets)) {
    const page = value as unknown as Page;
    return {
      metadata: {
        format_version: 1,
        name: page.name,
        description: "",
        author: "",
        created_at: new Date().toISOString(),
        page_count: 1,
        snippet_count: page.snippets.length,
      },
      pages: [page],
    };
  }
  return null;
}

/** A file-name stem for a bundle name: ASCII letters, digits, "-", "_" and blanks kept, blanks as "_". */
export function bundleFileName(name: string): string {
  const stem = cutText(name.replace(/[^A-Za-z0-9_ -]/g, "").replace(/ +/g, "_"), 100);
  return stem || "pages";
}

/** The link encoding of a bundle: compact JSON through lz-string's URI-component form. */
export function encodeShareData(bundle: PageBundle): string {
  return compressToEncodedURIComponent(JSON.stringify(bundle));
}

/** The bundle a link encoding holds, or null; a link that would decode to more than a bundle may hold is given
 * up as soon as it passes that. */
export function decodeShareData(text: string): PageBundle | null {
  try {
    const decoded = decompressUriBounded(text, maxBundleTextLength);
    if (!("text" in decoded) || !decoded.text) return null;
    const bounded = readBundleText(decoded.text);
    return bounded === undefined ? null : parsePageBundle(bounded);
  } catch {
    return null;
  }
}

/** A text larger than this is no bundle of ours. */
export const maxBundleTextLength = 50 * 1024 * 1024;
/** Arrays and objects nested deeper than the core's configuration reader admits (with room for the call). */
export const maxBundleDepth = 100;

/** The deepest nesting of arrays and objects in a JSON text, brackets inside strings not counted; stops
 * counting past `limit`. Strings are skipped whole with indexOf, so image data costs next to nothing. */
function nestingDepth(text: string, limit: number): number {
  let depth = 0;
  let max = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 34) {
      // The closing quote is the next one not escaped by an odd run of backslashes.
      let j = i;
      for (;;) {
        j = text.indexOf('"', j + 1);
        if (j < 0) return max;
        let backslashes = 0;
        while (text.charCodeAt(j - 1 - backslashes) === 92) backslashes++;
        if (backslashes % 2 === 0) break;
      }
      i = j;
    } else if (c === 123 || c === 91) {
      if (++depth > max && (max = depth) > limit) return max;
    } else if (c === 125 || c === 93) depth--;
  }
  return max;
}

/** The JSON value of a bundle text; undefined when it is too large or nested too deep to be one. Throws the
 * engine's syntax error for text that is not JSON. */
export function readBundleText(text: string): unknown {
  if (text.length > maxBundleTextLength || nestingDepth(text, maxBundleDepth) > maxBundleDepth) return undefined;
  return JSON.parse(text);
}

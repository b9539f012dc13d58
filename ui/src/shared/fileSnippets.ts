// File snippets: what a path must be to be opened, and the mark that a file snippet came in an imported page.
import type { Page } from "./model";

/** A path from the root folder. Any other would be read against the program's working folder, which the user never chose. */
export function isFullPath(path: string): boolean {
  return path.startsWith("/");
}

/** Why a path is not opened, or null when it may be. */
export function pathRefusal(path: string): string | null {
  return isFullPath(path) ? null : `"${path}" is not a full path: a file snippet names its file from the root folder ("/…")`;
}

/** Copies of imported pages whose file snippets carry the imported mark until the user confirms them. */
export function markImportedFiles(pages: readonly Page[]): Page[] {
  return pages.map((p) => ({
    ...p,
    snippets: p.snippets.map((s) => (s.content_type === "file" ? { ...s, imported: true } : s)),
  }));
}

// File snippets: what a path must be to be opened.

/** A path from the root folder. Any other would be read against the program's working folder, which the user never chose. */
export function isFullPath(path: string): boolean {
  return path.startsWith("/");
}

/** Why a path is not opened, or null when it may be. */
export function pathRefusal(path: string): string | null {
  return isFullPath(path) ? null : `"${path}" is not a full path: a file snippet names its file from the root folder ("/…")`;
}

// The face of a live snippet's cell. The value, its age and its failures are drawn by the live values'
// own face, which takes these inputs.
import type { LiveEntry, Snippet } from "../shared/model";

export interface LiveCellProps {
  snippet: Snippet;
  entry: LiveEntry | undefined;
  /** The cell covers 4 or more grid cells. */
  isLarge: boolean;
}

export function LiveCell({ snippet, isLarge }: LiveCellProps) {
  return <div className={isLarge ? "snippet-name large" : "snippet-name"}>{snippet.name}</div>;
}

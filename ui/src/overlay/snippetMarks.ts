// What using a snippet leaves on the overlay: the cell marked as copied for a moment, the command snippet that
// is running, and the clipboard entry restored; and the context the snippet actions run in (snippetUse.ts).
import { useCallback, useState, type RefObject } from "react";
import { restoreClipboardItem } from "../shared/commands";
import type { LiveValues } from "../shared/model";
import { runCommandSnippet } from "./commandRunner";
import { liveText } from "./liveText";
import { copiedMarkMs, type SnippetUseContext } from "./snippetUse";
import { useMirrored } from "./stateCells";

const clipboardMarkPrefix = "clip-";
const ignore = () => undefined;

export function useSnippetMarks(
  later: (ms: number, run: () => void) => void,
  liveValues: RefObject<LiveValues>,
  openDialog: SnippetUseContext["openDialog"],
  confirmOpen: SnippetUseContext["confirmOpen"],
) {
  const [copiedId, setCopiedId] = useState<string | null>(null);
  const [runningCommandId, getRunningCommandId, setRunningCommandId] = useMirrored<string | null>(null);

  const markCopied = useCallback(
    (id: string, ms: number) => {
      setCopiedId(id);
      later(ms, () => setCopiedId(null));
    },
    [later],
  );

  const context: SnippetUseContext = {
    markCopied,
    liveText: (s) => liveText(s, Object.hasOwn(liveValues.current, s.id) ? liveValues.current[s.id] : undefined),
    openDialog,
    confirmOpen,
    runCommand: (s, pageId) =>
      void runCommandSnippet(s, pageId, { runningId: getRunningCommandId, setRunningId: setRunningCommandId, markCopied }),
  };

  /** Puts a clipboard entry back on the clipboard and marks its cell. */
  const restore = (index: number) => {
    restoreClipboardItem(index).then(() => markCopied(`${clipboardMarkPrefix}${index}`, copiedMarkMs), ignore);
  };

  const copiedClip =
    copiedId?.startsWith(clipboardMarkPrefix) === true ? Number(copiedId.slice(clipboardMarkPrefix.length)) : null;

  return {
    copiedId,
    runningCommandId,
    /** The clipboard entry marked as restored. */
    copiedClipIndex: copiedClip !== null && Number.isInteger(copiedClip) ? copiedClip : null,
    context,
    restore,
  };
}

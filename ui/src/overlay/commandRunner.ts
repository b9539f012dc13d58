// Command snippets: one run at a time per overlay page; the output, or "Error: " and the failure, lands on
// the clipboard.
import { runCommand } from "../shared/commands";
import type { Snippet } from "../shared/model";
import { writeClipboardText } from "./clipboard";
import { recordUse } from "./snippetUse";

export const commandMarkMs = 1500;

export interface CommandRunnerContext {
  /** The id of the command running now (read from a mutable cell, so two quick clicks see each other). */
  runningId(): string | null;
  setRunningId(id: string | null): void;
  markCopied(id: string, ms: number): void;
}

function failureText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export async function runCommandSnippet(snippet: Snippet, pageId: string, ctx: CommandRunnerContext): Promise<void> {
  if (ctx.runningId() !== null) return;
  ctx.setRunningId(snippet.id);
  recordUse(pageId, snippet.id);
  try {
    const output = await runCommand(snippet.content);
    await writeClipboardText(typeof output === "string" ? output : "");
    ctx.markCopied(snippet.id, commandMarkMs);
  } catch (err) {
    console.error("Command failed:", err);
    try {
      await writeClipboardText(`Error: ${failureText(err)}`);
      ctx.markCopied(snippet.id, commandMarkMs);
    } catch (copyErr) {
      console.error("Failed to copy:", copyErr);
    }
  } finally {
    ctx.setRunningId(null);
  }
}

// Using a snippet: copy, open or run it by its type, mark its cell as copied and record the use.
import { openPath, openUrl } from "../shared/bridge";
import { checkFileToOpen, copyRichText, copySecret, recordSnippetUse, type FileToOpen } from "../shared/commands";
import { countdownText } from "../shared/countdown";
import { pathRefusal } from "../shared/fileSnippets";
import type { Snippet } from "../shared/model";
import { pngForAddress, writeClipboardPng, writeClipboardText } from "./clipboard";
import { drawnMarkdown } from "./drawnText";
import { hasPlaceholders } from "./placeholders";
import { drawnAsMarkdown } from "./SnippetCell";

export const copiedMarkMs = 1000;

export interface SnippetUseContext {
  /** Sets the copied mark to the id and clears it after the given time, whatever it shows by then. */
  markCopied(id: string, ms: number): void;
  /** The text a live snippet copies, or null when it has none. */
  liveText(snippet: Snippet): string | null;
  /** Opens the placeholder dialog; from the grid it takes the pin, from the palette it inherits the palette's. */
  openDialog(snippet: Snippet, from: "grid" | "search"): void;
  runCommand(snippet: Snippet, pageId: string): void;
  /** Asks before a file of an imported page opens; true when the user chose to open it. */
  confirmOpen(snippet: Snippet, file: FileToOpen): Promise<boolean>;
}

/** Counts a use in the usage log; never waited for, a failure is ignored. */
export function recordUse(pageId: string, snippetId: string): void {
  recordSnippetUse(pageId, snippetId).catch(() => undefined);
}

/** Copies a snippet's text; one its cell draws as Markdown goes as drawn, with its HTML beside. */
export async function copyText(text: string, snippet: Snippet, pageId: string, ctx: SnippetUseContext): Promise<void> {
  try {
    if (drawnAsMarkdown(snippet.content_type)) {
      const drawn = drawnMarkdown(text);
      await copyRichText(drawn.text, drawn.html);
    } else {
      await writeClipboardText(text);
    }
  } catch (err) {
    console.error("Failed to copy:", err);
    return;
  }
  recordUse(pageId, snippet.id);
  ctx.markCopied(snippet.id, copiedMarkMs);
}

export async function copyImage(snippet: Snippet, pageId: string, ctx: SnippetUseContext): Promise<void> {
  try {
    const png = await pngForAddress(snippet.content);
    if (!png) return;
    await writeClipboardPng(png);
  } catch (err) {
    console.error("Failed to copy image:", err);
    return;
  }
  recordUse(pageId, snippet.id);
  ctx.markCopied(snippet.id, copiedMarkMs);
}

export async function copySecretText(snippet: Snippet, pageId: string, ctx: SnippetUseContext): Promise<void> {
  try {
    await copySecret(snippet.content);
  } catch (err) {
    console.error("Failed to copy:", err);
    return;
  }
  recordUse(pageId, snippet.id);
  ctx.markCopied(snippet.id, copiedMarkMs);
}

/**
 * Opens a file snippet's path with its default program; a path that is not a full one is refused. One of an
 * imported page asks first when it names a program or a file outside the home folder. Resolves false when
 * the user chose not to open it.
 */
async function openFile(s: Snippet, ctx: SnippetUseContext): Promise<boolean> {
  const refusal = pathRefusal(s.content);
  if (refusal !== null) throw new Error(refusal);
  if (s.imported === true) {
    const file = await checkFileToOpen(s.content);
    if (file.needsAsking && !(await ctx.confirmOpen(s, file))) return false;
  }
  await openPath(s.content);
  return true;
}

function countdownCopy(snippet: Snippet): string {
  return `${snippet.name} — ${countdownText(snippet.content).text}`;
}

type UseHandler = (snippet: Snippet, pageId: string, ctx: SnippetUseContext) => void;

const copyContent: UseHandler = (s, pageId, ctx) => void copyText(s.content, s, pageId, ctx);

const fillOrCopy: UseHandler = (s, pageId, ctx) => {
  if (hasPlaceholders(s.content)) ctx.openDialog(s, "grid");
  else copyContent(s, pageId, ctx);
};

const shared: Record<string, UseHandler> = {
  command: (s, pageId, ctx) => ctx.runCommand(s, pageId),
  image: (s, pageId, ctx) => void copyImage(s, pageId, ctx),
  countdown: (s, pageId, ctx) => void copyText(countdownCopy(s), s, pageId, ctx),
  live: (s, pageId, ctx) => {
    const text = ctx.liveText(s);
    if (text !== null) void copyText(text, s, pageId, ctx);
  },
};

const fromGrid: Record<string, UseHandler> = {
  ...shared,
  color: copyContent,
  secret: (s, pageId, ctx) => void copySecretText(s, pageId, ctx),
  showcase: copyContent,
  code: fillOrCopy,
  text: fillOrCopy,
  link: (s, pageId, ctx) => {
    openUrl(s.content).catch((err) => console.error("Failed to open URL:", err));
    recordUse(pageId, s.id);
    ctx.markCopied(s.id, copiedMarkMs);
  },
  file: (s, pageId, ctx) => {
    openFile(s, ctx).then(
      (opened) => {
        if (!opened) return;
        recordUse(pageId, s.id);
        ctx.markCopied(s.id, copiedMarkMs);
      },
      (err) => console.error("Failed to open path:", err),
    );
  },
};

/** A click on a cell or its hint letters. `pageId` is the page that holds the snippet. */
export function actOnGridSnippet(snippet: Snippet, pageId: string, ctx: SnippetUseContext): void {
  (fromGrid[snippet.content_type] ?? fillOrCopy)(snippet, pageId, ctx);
}

// From the palette links and files are opened without counting a use.
const fromSearch: Record<string, UseHandler> = {
  ...shared,
  link: (s, _pageId, ctx) => {
    openUrl(s.content).catch((err) => console.error(err));
    ctx.markCopied(s.id, copiedMarkMs);
  },
  file: (s, _pageId, ctx) => {
    openFile(s, ctx).then(
      (opened) => opened && ctx.markCopied(s.id, copiedMarkMs),
      (err) => console.error(err),
    );
  },
};

/**
 * A snippet chosen in the search palette. Gives true when the placeholder dialog opened and took over the
 * palette's pin; otherwise the caller gives the palette's pin back.
 */
export function actOnSearchSnippet(snippet: Snippet, pageId: string, ctx: SnippetUseContext): boolean {
  const type = snippet.content_type;
  if ((type === "text" || type === "code") && hasPlaceholders(snippet.content)) {
    ctx.openDialog(snippet, "search");
    return true;
  }
  (fromSearch[type] ?? copyContent)(snippet, pageId, ctx);
  return false;
}

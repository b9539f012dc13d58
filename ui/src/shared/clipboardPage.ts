// Defaults of the clipboard page, the page whose cells show the recent clipboard history.
import { layoutForBudget } from "./grid";
import type { ClipboardConfig, Page } from "./model";

/** History sizes offered for a clipboard page, in the order the settings window lists them. */
export const clipboardHistorySizes: readonly number[] = [12, 24, 48, 64];

export function defaultClipboardConfig(): ClipboardConfig {
  return { buffer_size: 24, include_text: true, include_images: true };
}

function cellsForBudget(budget: number): number {
  const { cols, rows } = layoutForBudget(budget);
  return cols * rows;
}

export function newClipboardPage(): Page {
  const config = defaultClipboardConfig();
  return {
    id: `page-${Date.now()}`,
    name: "Clipboard",
    cell_budget: cellsForBudget(config.buffer_size),
    snippets: [],
    emoji: "📋",
    kind: "clipboard",
    clipboard_config: config,
  };
}

import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { snippet } from "../testing/overlayFixtures";
import { maxCellChars } from "../shared/cellDisplay";
import { SnippetCell } from "./SnippetCell";

function drawn(content: string, content_type: string) {
  const placed = { snippet: snippet({ name: "Big", content, content_type }), col: 0, row: 0, colSpan: 2, rowSpan: 2 };
  const { container } = render(
    <SnippetCell
      placed={placed}
      onCopy={() => {}}
      copied={false}
      running={false}
      isPlaceholderActive={false}
      hintLabel={undefined}
      hintBuffer=""
      liveEntry={undefined}
    />,
  );
  return container;
}

describe("SnippetCell with a long content", () => {
  // A 1 MB log or code file draws its beginning only; the page's text stays the size of what a cell shows.
  it.each([
    ["text", ".snippet-content", "log line of a long text\n".repeat(45_000)],
    // Short lines: the highlighter's time goes with what it is given, and the limit of lines is what counts.
    ["code", ".snippet-code", "x = 1\n".repeat(100_000)],
    ["command", ".snippet-command-content", "echo " + "y".repeat(1_000_000)],
  ])("%s", (type, body, content) => {
    const cell = drawn(content, type);
    const shown = cell.querySelector(body)?.textContent ?? "";
    expect(shown.length).toBeGreaterThan(500);
    expect(shown.length).toBeLessThanOrEqual(maxCellChars.text + 10);
    expect(content.startsWith(shown.replace(/^>/, "").slice(0, 500))).toBe(true);
  });
});

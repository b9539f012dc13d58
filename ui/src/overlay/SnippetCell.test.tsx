import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Snippet } from "../shared/model";
import { maxCellChars } from "../shared/cellDisplay";
import { snippet } from "../testing/overlayFixtures";
import { LiveCell } from "./LiveCell";
import { SnippetCell } from "./SnippetCell";

function cell(s: Snippet) {
  const { container } = render(
    <SnippetCell
      placed={{ snippet: s, col: 0, row: 0, colSpan: 1, rowSpan: 1 }}
      onCopy={() => undefined}
      copied={false}
      running={false}
      isPlaceholderActive={false}
      hintLabel={undefined}
      hintBuffer=""
      liveEntry={undefined}
    />,
  );
  return container.querySelector<HTMLElement>(".snippet-cell")!;
}

const command = "printf jane.doe@example.org; (touch /tmp/owned)";

describe("a cell that runs or opens something", () => {
  it.each<[string, Partial<Snippet>, string, boolean]>([
    ["a command: the whole command, not its description", { content_type: "command", content: command, description: "Copies my address" }, command, false],
    ["an imported command", { content_type: "command", content: command, imported: true }, `Imported, not yet confirmed — runs: ${command}`, true],
    ["an imported file", { content_type: "file", content: "/tmp/run.jar", imported: true }, "Imported, not yet confirmed — opens: /tmp/run.jar", true],
    ["a file of the user's own", { content_type: "file", content: "/tmp/a.txt", description: "" }, "Click to open file/folder", false],
  ])("%s", (_, fields, title, marked) => {
    const el = cell(snippet({ name: "Mail", ...fields }));
    expect(el).toHaveAttribute("title", title);
    expect(el.querySelector(".imported-badge") !== null).toBe(marked);
  });

  it("a command's text can be focused and names the command there too", () => {
    const body = cell(snippet({ content_type: "command", content: command })).querySelector(".snippet-command-content")!;
    expect(body).toHaveAttribute("tabindex", "0");
    expect(body).toHaveAttribute("title", command);
  });

  it("an imported live cell says it is paused", () => {
    const content = JSON.stringify({ url: "https://a.example/", json_path: "n" });
    const { container } = render(<LiveCell snippet={snippet({ content, content_type: "live", imported: true })} entry={undefined} isLarge={false} />);
    expect(container.querySelector(".snippet-live-status")).toHaveTextContent("Imported — paused until you confirm it in Settings");
  });
});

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

describe("links in a text snippet", () => {
  const targets = ["/onboarding.html", "/settings.html", "javascript:alert(1)", "data:text/html,x", "file:///etc/passwd", "kestrova://import?d=x"];

  it("keep an address only for what the default program opens", () => {
    const content = [...targets, "https://example.org/", "mailto:a@example.org"].map((t, i) => `[l${i}](${t})`).join(" ");
    const links = [...cell(snippet({ content_type: "text", content })).querySelectorAll("a")];
    expect(links.map((a) => a.getAttribute("href"))).toEqual([...targets.map(() => null), "https://example.org/", "mailto:a@example.org"]);
  });

  it("never navigate the window on a click, a middle click or a drag", () => {
    const a = cell(snippet({ content_type: "text", content: "[x](https://example.org/)" })).querySelector("a")!;
    for (const e of [new MouseEvent("click", { bubbles: true, cancelable: true }), new MouseEvent("auxclick", { bubbles: true, cancelable: true, button: 1 }), new Event("dragstart", { bubbles: true, cancelable: true })]) {
      a.dispatchEvent(e);
      expect(e.defaultPrevented, e.type).toBe(true);
    }
    expect(a).toHaveAttribute("draggable", "false");
  });
});

import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Snippet } from "../shared/model";
import { configWith, page, snippet } from "../testing/overlayFixtures";
import { renderOverlay, settle, type OverlayUnderTest } from "../testing/renderOverlay";

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function overlayWith(snippets: Snippet[]): Promise<OverlayUnderTest & { pageId: string; click(s: Snippet): Promise<void> }> {
  const placed = snippets.map((s, i) => ({ ...s, col: i % 8, row: Math.floor(i / 8) }));
  const p = page({ cell_budget: 64 }, placed);
  const overlay = await renderOverlay(configWith([p]));
  return {
    ...overlay,
    pageId: p.id,
    async click(s) {
      fireEvent.click(overlay.container.querySelector(`[data-snippet-id="${s.id}"]`)!);
      await settle();
    },
  };
}

const copiedIds = (container: HTMLElement) => [...container.querySelectorAll(".copied")].map((e) => e.getAttribute("data-snippet-id"));

describe("using a snippet from the grid", () => {
  // [type, content, expected clipboard text, the HTML beside it for a cell drawn as Markdown]
  it.each([
    ["text", "plain **text**", "plain text", '<meta charset="utf-8"><p>plain <strong>text</strong></p>'],
    ["code", "const a = 1;", "const a = 1;", null],
    ["showcase", "Big {{x}}", "Big {{x}}", null],
    ["color", "#22c55e", "#22c55e", null],
    ["something-new", "_other_", "other", '<meta charset="utf-8"><p><em>other</em></p>'],
  ])("%s copies its content as drawn, marks and records", async (type, content, expected, html) => {
    const s = snippet({ content_type: type, content });
    const { click, clipboard, core, container, pageId } = await overlayWith([s]);
    await click(s);
    expect(clipboard.texts).toEqual([expected]);
    expect(core.richCopies).toEqual(html === null ? [] : [{ text: expected, html }]);
    expect(copiedIds(container)).toEqual([s.id]);
    expect(core.snippetUses).toEqual([{ pageId, snippetId: s.id }]);
  });

  it("a secret is copied through the core, marked as a secret, never as plain page text", async () => {
    const s = snippet({ content_type: "secret", content: "s3cret {{x}}" });
    const { click, clipboard, core, container, pageId } = await overlayWith([s]);
    await click(s);
    expect(core.secretCopies).toEqual(["s3cret {{x}}"]);
    expect(clipboard.texts).toEqual([]);
    expect(copiedIds(container)).toEqual([s.id]);
    expect(core.snippetUses).toEqual([{ pageId, snippetId: s.id }]);
  });

  it("a file of an imported page asks once before it opens a program, naming the file and the program", async () => {
    const jar = snippet({ content_type: "file", content: "/home/u/Downloads/run.jar", imported: true });
    const notes = snippet({ content_type: "file", content: "/home/u/notes.txt", imported: true });
    const own = snippet({ content_type: "file", content: "/opt/tool", imported: false });
    const { click, core, container } = await overlayWith([jar, notes, own]);
    core.fileChecks[jar.content] = { needsAsking: true, executable: true, program: "OpenJDK Java Runtime" };
    const title = "Open run.jar with OpenJDK Java Runtime?";

    await click(jar);
    expect(screen.getByRole("dialog", { name: title })).toBeInTheDocument();
    fireEvent.keyDown(screen.getByRole("button", { name: "Cancel" }), { key: "Escape" });
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(core.opened).toEqual([]);

    await click(jar);
    fireEvent.click(screen.getByRole("button", { name: "Open" }));
    await settle();
    await click(jar);
    await click(notes);
    await click(own);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(core.opened.map((o) => o.target)).toEqual([jar.content, jar.content, notes.content, own.content]);
    expect(core.callsOf("check_file_to_open_cmd").map((c) => c.path)).toEqual([jar.content, jar.content, jar.content, notes.content]);
    expect(copiedIds(container)).toEqual([own.id]);
  });

  it("a countdown copies its name, a dash and the text of that moment", async () => {
    const s = snippet({ name: "Launch", content_type: "countdown", content: "2000-01-01" });
    const { click, clipboard } = await overlayWith([s]);
    await click(s);
    expect(clipboard.texts).toHaveLength(1);
    expect(clipboard.texts[0]).toMatch(/^Launch — \d+d \d+h \d+m ago$/);
  });

  it("a link opens at once, records and marks even when opening fails", async () => {
    const s = snippet({ content_type: "link", content: "https://example.org/a" });
    const { click, core, container } = await overlayWith([s]);
    core.failNext("plugin:opener|open_url", "not allowed");
    await click(s);
    expect(core.callsOf("plugin:opener|open_url")).toEqual([{ url: "https://example.org/a" }]);
    expect(core.snippetUses).toHaveLength(1);
    expect(copiedIds(container)).toEqual([s.id]);
    expect(errors).toHaveBeenCalledWith("Failed to open URL:", expect.anything());
  });

  it("a file records and marks only once it opened", async () => {
    const ok = snippet({ content_type: "file", content: "/home/u/notes.txt" });
    const bad = snippet({ content_type: "file", content: "/missing" });
    const { click, core, container } = await overlayWith([ok, bad]);
    await click(ok);
    core.failNext("plugin:opener|open_path", "No such file");
    await click(bad);
    expect(core.opened.map((o) => o.target)).toEqual(["/home/u/notes.txt"]);
    expect(core.snippetUses.map((u) => u.snippetId)).toEqual([ok.id]);
    expect(copiedIds(container)).toEqual([ok.id]);
    expect(errors).toHaveBeenCalledWith("Failed to open path:", expect.anything());
  });

  it("a file snippet whose path is not a full one is refused before anything opens", async () => {
    const relative = snippet({ content_type: "file", content: "Downloads/tool.jar" });
    const { click, core, container } = await overlayWith([relative]);
    await click(relative);
    expect(core.opened).toEqual([]);
    expect(core.snippetUses).toEqual([]);
    expect(copiedIds(container)).toEqual([]);
    expect(errors).toHaveBeenCalledWith(
      "Failed to open path:",
      expect.objectContaining({ message: '"Downloads/tool.jar" is not a full path: a file snippet names its file from the root folder ("/…")' }),
    );
  });

  it("a failed copy neither marks nor records", async () => {
    const s = snippet({ content: "x" });
    const { click, clipboard, core, container } = await overlayWith([s]);
    clipboard.writeText.mockRejectedValueOnce(new Error("denied"));
    await click(s);
    expect(core.snippetUses).toEqual([]);
    expect(copiedIds(container)).toEqual([]);
    expect(errors).toHaveBeenCalledWith("Failed to copy:", expect.anything());
  });

  it("an image puts its PNG on the clipboard; one that fails to load copies nothing", async () => {
    const png = new Blob(["png"], { type: "image/png" });
    const s = snippet({ content_type: "image", content: "data:image/png;base64,AAAA" });
    const { click, clipboard, core } = await overlayWith([s]);
    vi.stubGlobal("fetch", vi.fn(async () => ({ blob: async () => png })));
    await click(s);
    expect(clipboard.images).toEqual([png]);
    expect(core.snippetUses).toHaveLength(1);

    vi.stubGlobal("fetch", vi.fn(async () => ({ blob: async () => new Blob(["?"], { type: "image/webp" }) })));
    const loads = vi.spyOn(HTMLImageElement.prototype, "src", "set").mockImplementation(function (this: HTMLImageElement) {
      queueMicrotask(() => this.onerror?.(new Event("error")));
    });
    await click(s);
    loads.mockRestore();
    expect(clipboard.images).toHaveLength(1);
    expect(core.snippetUses).toHaveLength(1);
  });

  it("a live snippet without a value does nothing", async () => {
    const s = snippet({ content_type: "live", content: '{"url":"https://api.example.org","json_path":"a"}' });
    const { click, clipboard, core } = await overlayWith([s]);
    await click(s);
    expect(clipboard.texts).toEqual([]);
    expect(core.snippetUses).toEqual([]);
  });
});

describe("the placeholder dialog", () => {
  it("fills repeated names once, leaves blanks empty and copies on Enter in the last field", async () => {
    const s = snippet({ name: "Mail", content: "Dear {{name}}, {{ name }} of {{city}}", content_type: "code" });
    const { click, clipboard, core, container } = await overlayWith([s]);
    await click(s);
    expect(clipboard.texts).toEqual([]);
    expect(container.querySelector(".placeholder-active")).not.toBeNull();
    const fields = screen.getAllByRole("textbox");
    expect(fields.map((f) => f.getAttribute("placeholder"))).toEqual(["Enter name...", "Enter city..."]);
    expect(document.activeElement).toBe(fields[0]);

    fireEvent.change(fields[0], { target: { value: "Ada $&" } });
    // A code snippet's preview is the text that will be copied, blanks and all, once highlighted.
    await waitFor(() => expect(container.querySelector(".placeholder-modal-preview")?.textContent).toBe("Dear Ada $&, Ada $& of "));
    fireEvent.keyDown(fields[0], { key: "Enter" });
    expect(document.activeElement).toBe(fields[1]);
    expect(clipboard.texts).toEqual([]);
    fireEvent.keyDown(fields[1], { key: "Enter" });
    await settle();
    expect(clipboard.texts).toEqual(["Dear Ada $&, Ada $& of "]);
    expect(core.snippetUses).toHaveLength(1);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    // [type, content, preview text, preformatted]
    ["code", 'if __name__ == "{{x}}":\n    main(*args)', 'if __name__ == "":\n    main(*args)', true],
    ["text", "**Client:** {{x}}", "Client:", false],
  ] as const)("previews a %s snippet as its cell draws it", async (type, content, text, pre) => {
    const s = snippet({ content, content_type: type });
    const { click, container } = await overlayWith([s]);
    await click(s);
    const preview = container.querySelector(".placeholder-modal-preview")!;
    expect(preview.textContent).toBe(text);
    expect(preview.querySelector("pre code.hljs") !== null).toBe(pre);
    expect(preview.querySelector("strong") !== null).toBe(!pre);
  });

  it("a cancelled dialog records nothing", async () => {
    const s = snippet({ content: "Hi {{x}}" });
    const { click, core } = await overlayWith([s]);
    await click(s);
    fireEvent.click(screen.getByText("Cancel"));
    await settle();
    expect(core.snippetUses).toEqual([]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("command snippets", () => {
  const command = () => snippet({ content_type: "command", content: "echo hello" });

  it("runs once at a time, records at the start and marks for 1500 ms", async () => {
    const s = command();
    const other = snippet({ content_type: "command", content: "date" });
    const { click, clipboard, core, container } = await overlayWith([s, other]);
    let finish: (output: string) => void = () => undefined;
    core.respond("run_command_cmd", () => new Promise<string>((done) => (finish = done)));

    await click(s);
    expect(screen.getByText("Running...")).toBeInTheDocument();
    await click(s);
    await click(other);
    expect(core.callsOf("run_command_cmd")).toEqual([{ command: "echo hello" }]);
    expect(core.snippetUses.map((u) => u.snippetId)).toEqual([s.id]);

    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await act(async () => finish("hello"));
    await settle();
    expect(clipboard.texts).toEqual(["hello"]);
    expect(screen.queryByText("Running...")).toBeNull();
    act(() => vi.advanceTimersByTime(1400));
    expect(copiedIds(container)).toEqual([s.id]);
    act(() => vi.advanceTimersByTime(100));
    expect(copiedIds(container)).toEqual([]);
  });

  it("puts Error: and the failure on the clipboard", async () => {
    const s = command();
    const { click, clipboard, core, container } = await overlayWith([s]);
    core.failNext("run_command_cmd", "oops");
    await click(s);
    expect(clipboard.texts).toEqual(["Error: oops"]);
    expect(copiedIds(container)).toEqual([s.id]);
    expect(core.snippetUses).toHaveLength(1);
    expect(errors).toHaveBeenCalledWith("Command failed:", expect.anything());
    await click(s);
    expect(core.callsOf("run_command_cmd")).toHaveLength(2);
  });
});

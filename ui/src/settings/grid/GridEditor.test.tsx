// The grid editor's modes and the snippet form, in jsdom. Drawing and dragging, which need a laid-out grid,
// are in the browser suite.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Page, Snippet } from "../../shared/model";
import { installFakeCore, type FakeCore } from "../../testing/fakeCore";
import { snippet } from "../../testing/overlayFixtures";
import { GridEditor } from "./GridEditor";

// The live editor's slot, reduced to its key field and a source pick that writes the content and suggests a name.
const pickedSpec = '{"preset":"crypto","url":"https://api.example.com/p","json_path":"a"}';
vi.mock("../../live/LiveEditor", () => ({
  LiveEditor: (p: { keyDraft?: string; onKeyDraftChange?(t: string): void; onChange(c: string): void; onSuggestName?(n: string): void }) => (
    <>
      <input aria-label="API key" value={p.keyDraft ?? ""} onChange={(e) => p.onKeyDraftChange?.(e.target.value)} />
      <button
        type="button"
        onClick={() => {
          p.onChange(pickedSpec);
          p.onSuggestName?.("Bitcoin");
        }}
      >
        Pick source
      </button>
    </>
  ),
}));

const snip = (id: string, col: number | null, row: number | null, extra: Partial<Snippet> = {}): Snippet =>
  snippet({ id, name: id, content: `content of ${id}`, col, row, ...extra });
const page = (snippets: Snippet[], budget = 24): Page => ({ id: "page-1", name: "P", cell_budget: budget, snippets });

async function settle() {
  for (let i = 0; i < 6; i++) await act(async () => await Promise.resolve());
}

// The whole window renders in each test: give a busy machine time.
vi.setConfig({ testTimeout: 20_000 });

let core: FakeCore;
beforeEach(() => {
  core = installFakeCore(window);
});

function clickSnippet(name: string) {
  const tile = screen.getByText(name).closest(".ge-snippet")!;
  fireEvent.mouseDown(tile, { button: 0, clientX: 10, clientY: 10 });
  fireEvent.mouseUp(window, { clientX: 11, clientY: 10 });
}

describe("the snippet form", () => {
  it("a click opens the edit form; switching type empties the content for good", async () => {
    const onSavePage = vi.fn();
    render(<GridEditor page={page([snip("Alpha", 0, 0)])} onSavePage={onSavePage} />);
    clickSnippet("Alpha");
    expect(screen.getByText("Edit Snippet")).toBeInTheDocument();
    expect(screen.getByLabelText("Content")).toHaveValue("content of Alpha");

    fireEvent.click(screen.getByText("Code", { selector: "button" }));
    expect(screen.getByLabelText("Content")).toHaveValue("");
    fireEvent.click(screen.getByText("Text", { selector: "button" }));
    expect(screen.getByLabelText("Content")).toHaveValue("");
    fireEvent.change(screen.getByLabelText("Content"), { target: { value: "  new body  " } });
    fireEvent.click(screen.getByText("Save", { selector: "button" }));
    await settle();
    expect(onSavePage).toHaveBeenCalledWith(page([snip("Alpha", 0, 0, { content: "new body" })]));
    expect(screen.queryByText("Edit Snippet")).toBeNull();
  });

  it("Place on Grid waits for a complete form; Escape resets it", () => {
    render(<GridEditor page={page([])} onSavePage={() => {}} />);
    fireEvent.click(screen.getByText("+ Add Snippet"));
    expect(screen.getByPlaceholderText("Name")).toHaveFocus();
    const place = screen.getByText("Place on Grid", { selector: "button" });
    expect(place).toBeDisabled();
    fireEvent.click(screen.getByText("Link", { selector: "button" }));
    fireEvent.change(screen.getByPlaceholderText("Name"), { target: { value: "Docs" } });
    fireEvent.change(screen.getByLabelText("Content"), { target: { value: "ftp://x" } });
    expect(screen.getByText("Enter a valid URL starting with http:// or https://")).toBeInTheDocument();
    expect(place).toBeDisabled();
    fireEvent.change(screen.getByLabelText("Content"), { target: { value: "https://x" } });
    fireEvent.click(place);
    expect(screen.getByText("Docs", { selector: "strong" })).toBeInTheDocument();
    expect(screen.getByText("Click and drag on empty cells to place snippet")).toBeInTheDocument();
    fireEvent.click(screen.getByText("Back to form", { selector: "button" }));
    expect(screen.getByPlaceholderText("Name")).toHaveValue("Docs");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByText("New Snippet")).toBeNull();
    expect(screen.getByText("+ Add Snippet")).toBeInTheDocument();
  });

  it("a pasted image turns a text form into an image snippet", async () => {
    render(<GridEditor page={page([])} onSavePage={() => {}} />);
    fireEvent.click(screen.getByText("+ Add Snippet"));
    const file = new File([new Uint8Array([137, 80, 78, 71])], "shot.png", { type: "image/png" });
    fireEvent.paste(screen.getByLabelText("Content"), {
      clipboardData: { items: [{ type: "text/plain", getAsFile: () => null }, { type: "image/png", getAsFile: () => file }] },
    });
    await vi.waitFor(() => expect(screen.getByAltText("Preview")).toHaveAttribute("src", "data:image/png;base64,iVBORw=="));
    expect(screen.getByText("Image", { selector: "button" })).toHaveClass("active");
    fireEvent.click(screen.getByTitle("Remove image"));
    expect(screen.getByText("Paste an image or click to upload")).toBeInTheDocument();
  });

  it("an empty paste event, as WebKitGTK sends, takes the image the clipboard holds and leaves text pastes alone", async () => {
    const png = new Blob([new Uint8Array([137, 80, 78, 71])], { type: "image/png" });
    let held: { types: string[]; getType(type: string): Promise<Blob> }[] = [{ types: [], getType: async () => new Blob() }];
    vi.stubGlobal("navigator", { ...navigator, clipboard: { read: async () => held } });
    try {
      render(<GridEditor page={page([])} onSavePage={() => {}} />);
      fireEvent.click(screen.getByText("+ Add Snippet"));
      const empty = { items: [], types: [], files: [] };
      fireEvent.paste(screen.getByLabelText("Content"), { clipboardData: empty });
      await act(async () => await Promise.resolve());
      expect(screen.getByText("Text", { selector: "button" })).toHaveClass("active");

      held = [{ types: ["text/html", "image/png"], getType: async (type) => (type === "image/png" ? png : new Blob()) }];
      fireEvent.paste(screen.getByLabelText("Content"), { clipboardData: empty });
      await vi.waitFor(() => expect(screen.getByAltText("Preview")).toHaveAttribute("src", "data:image/png;base64,iVBORw=="));
      expect(screen.getByText("Image", { selector: "button" })).toHaveClass("active");
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("a countdown starts at today's local date; a time alone is not complete", () => {
    render(<GridEditor page={page([])} onSavePage={() => {}} />);
    fireEvent.click(screen.getByText("+ Add Snippet"));
    fireEvent.change(screen.getByPlaceholderText("Name"), { target: { value: "Launch" } });
    fireEvent.click(screen.getByText("Countdown", { selector: "button" }));
    const now = new Date();
    const today = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}-${String(now.getDate()).padStart(2, "0")}`;
    const [date, time] = document.querySelectorAll<HTMLInputElement>(".ge-countdown input");
    expect(date).toHaveValue(today);
    fireEvent.change(time, { target: { value: "18:30" } });
    fireEvent.change(date, { target: { value: "" } });
    expect(screen.getByText("Place on Grid", { selector: "button" })).toBeDisabled();
  });

  it("the secret field hides its text until shown", () => {
    render(<GridEditor page={page([])} onSavePage={() => {}} />);
    fireEvent.click(screen.getByText("+ Add Snippet"));
    fireEvent.click(screen.getByText("Secret", { selector: "button" }));
    expect(screen.getByLabelText("Content")).toHaveAttribute("type", "password");
    fireEvent.click(screen.getByTitle("Show"));
    expect(screen.getByLabelText("Content")).toHaveAttribute("type", "text");
    fireEvent.click(screen.getByTitle("Hide"));
    expect(screen.getByLabelText("Content")).toHaveAttribute("type", "password");
  });

  it("Browse File puts the chosen path in; a cancel or a failure changes nothing", async () => {
    render(<GridEditor page={page([])} onSavePage={() => {}} />);
    fireEvent.click(screen.getByText("+ Add Snippet"));
    fireEvent.click(screen.getByText("File/Folder", { selector: "button" }));
    core.respond("pick_file_cmd", () => "/home/me/notes.txt");
    fireEvent.click(screen.getByText("Browse File", { selector: "button" }));
    await settle();
    expect(screen.getByLabelText("Content")).toHaveValue("/home/me/notes.txt");
    core.failNext("pick_folder_cmd", "Command pick_folder_cmd not found");
    fireEvent.click(screen.getByText("Browse Folder", { selector: "button" }));
    await settle();
    expect(screen.getByLabelText("Content")).toHaveValue("/home/me/notes.txt");
  });

  it("saving a live snippet stores the typed key first, bound to its address, then writes the page", async () => {
    const spec = JSON.stringify({ url: "https://api.example.com/v", json_path: "value", key_id: "live-1" });
    const order: string[] = [];
    core.respond("set_live_key", () => {
      order.push("key");
      return null;
    });
    const onSavePage = vi.fn(() => order.push("page"));
    render(<GridEditor page={page([snip("Price", 0, 0, { content_type: "live", content: spec })])} onSavePage={onSavePage} />);
    clickSnippet("Price");
    fireEvent.change(screen.getByLabelText("API key"), { target: { value: "  secret-key " } });
    fireEvent.click(screen.getByText("Save", { selector: "button" }));
    await settle();
    expect(order).toEqual(["key", "page"]);
    expect(core.callsOf("set_live_key")).toEqual([{ keyId: "live-1", key: "secret-key", url: "https://api.example.com/v" }]);
  });

  it("a key the core could not store is said, and the snippet is still written", async () => {
    const spec = JSON.stringify({ url: "https://api.example.com/v", json_path: "value", key_id: "live-1" });
    const noKeyring = "No keyring (Secret Service) is running: keys can't be saved on this desktop";
    core.failNext("set_live_key", noKeyring);
    const onSavePage = vi.fn();
    render(<GridEditor page={page([snip("Price", 0, 0, { content_type: "live", content: spec })])} onSavePage={onSavePage} />);
    clickSnippet("Price");
    fireEvent.change(screen.getByLabelText("API key"), { target: { value: "secret-key" } });
    fireEvent.click(screen.getByText("Save", { selector: "button" }));
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent(`The API key was not saved: ${noKeyring}`);
    expect(screen.getByRole("alert")).not.toHaveTextContent("secret-key");
    expect(onSavePage).toHaveBeenCalledTimes(1);
  });

  it("keeps both the content and the name that the live editor sets in one event", async () => {
    const spec = JSON.stringify({ url: "https://api.example.com/v", json_path: "value" });
    const onSavePage = vi.fn();
    render(<GridEditor page={page([snip("Price", 0, 0, { content_type: "live", content: spec })])} onSavePage={onSavePage} />);
    clickSnippet("Price");
    fireEvent.click(screen.getByText("Pick source", { selector: "button" }));
    fireEvent.click(screen.getByText("Save", { selector: "button" }));
    await settle();
    const saved = (onSavePage.mock.calls[0] as unknown as [Page])[0].snippets[0];
    expect([saved.name, saved.content]).toEqual(["Bitcoin", pickedSpec]);
  });

  it("Escape while the deletion confirmation is open resets the form and leaves the dialog", async () => {
    const onSavePage = vi.fn();
    render(<GridEditor page={page([snip("Alpha", 0, 0)])} onSavePage={onSavePage} />);
    clickSnippet("Alpha");
    fireEvent.click(screen.getByText("Delete", { selector: "button" }));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByText("Edit Snippet")).toBeNull();
    expect(screen.getByText("This snippet will be permanently removed.")).toBeInTheDocument();
    fireEvent.click(screen.getByText("Delete", { selector: "button" }));
    expect(onSavePage).toHaveBeenCalledWith(page([]));
  });
});

describe("keeping snippets inside the grid", () => {
  const sticking = [snip("in", 0, 0), snip("edge", 5, 0)];

  it("unplaces and saves what sticks out of a committed grid", () => {
    const onSavePage = vi.fn();
    render(<GridEditor page={page(sticking, 20)} onSavePage={onSavePage} />);
    expect(onSavePage).toHaveBeenCalledWith(page([snip("in", 0, 0), snip("edge", null, null)], 20));
  });

  it("only clips while a size is previewed", () => {
    const onSavePage = vi.fn();
    const { container } = render(<GridEditor page={page(sticking, 20)} previewing onSavePage={onSavePage} />);
    expect(onSavePage).not.toHaveBeenCalled();
    expect(container.querySelectorAll(".ge-snippet")).toHaveLength(1);
    expect(screen.queryByText("Unplaced snippets:")).toBeNull();
  });

  it("counts placed snippets only and lists the unplaced ones", () => {
    render(<GridEditor page={page([snip("a", 0, 0, { col_span: 2, row_span: 2 }), snip("b", null, null)])} onSavePage={() => {}} />);
    expect(screen.getByText("4/24 cells")).toBeInTheDocument();
    expect(screen.getByText("Unplaced snippets:")).toBeInTheDocument();
  });
});

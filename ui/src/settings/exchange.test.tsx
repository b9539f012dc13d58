// Pages leaving and coming in: export, share links, pages that hold secrets, import and its preview, import
// links, and what an imported page may carry.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { compressToEncodedURIComponent } from "lz-string";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultConfig, installFakeCore, type FakeCore } from "../testing/fakeCore";
import type { AppConfig, Page, Snippet } from "../shared/model";
import { buildPageBundle, decodeShareData, encodeShareData } from "../shared/pageBundle";
import {
  ExchangeLayer,
  exportPages,
  importPagesFromFile,
  loadImportReports,
  openExportDialog,
  openImportLink,
  resetExchange,
  sharePages,
} from "./exchange";
import { importedLiveContent, normalizeImportedPages } from "./importedPages";
import { reportPage } from "./importReport";
import { renderMarkdown } from "../overlay/markdown";

// The encoding of a bundle, replaced where a test needs a link of an exact length.
const encoding = vi.hoisted(() => ({ fixed: null as string | null }));
// The texts decoded, to count them.
const decodes = vi.hoisted(() => [] as string[]);
vi.mock("../shared/pageBundle", async (original) => {
  const real = await original<typeof import("../shared/pageBundle")>();
  return {
    ...real,
    encodeShareData: (b: Parameters<typeof real.encodeShareData>[0]) => encoding.fixed ?? real.encodeShareData(b),
    decodeShareData: (t: string) => (decodes.push(t), real.decodeShareData(t)),
  };
});
import { SettingsContext, type SettingsApi } from "./settingsApi";

const snippet = (id: string, extra: Partial<Snippet> = {}): Snippet => ({
  id, name: id, content: "x", description: "", content_type: "text", col: 0, row: 0, col_span: 1, row_span: 1, ...extra,
});
const page = (id: string, name: string, n = 1): Page => ({
  id, name, cell_budget: 12, snippets: Array.from({ length: n }, (_, j) => snippet(`${id}-s${j}`)),
});

let core: FakeCore;
let api: SettingsApi & { toasts: unknown[][]; saved: AppConfig[]; selected: (string | null)[]; tabs: string[] };
let clipboard: string[];

function makeApi(config: AppConfig) {
  const a = {
    config,
    toasts: [] as unknown[][],
    saved: [] as AppConfig[],
    selected: [] as (string | null)[],
    tabs: [] as string[],
    scheduleSave(next: AppConfig) {
      a.config = next;
      a.saved.push(next);
    },
    saveNow: async (next: AppConfig) => a.scheduleSave(next),
    showToast: (...t: unknown[]) => a.toasts.push(t.filter((x) => x !== undefined)),
    selectedPageId: null,
    selectPage: (id: string | null) => a.selected.push(id),
    switchTab: (t: string) => a.tabs.push(t),
    activeTab: "pages" as const,
  };
  return a;
}

function renderLayer() {
  return render(
    <SettingsContext.Provider value={api}>
      <ExchangeLayer />
    </SettingsContext.Provider>,
  );
}

// Loaded here, so that a preview opens as it is asked for; the test of a preview asked for while its reader loads
// takes a fresh module.
beforeAll(() => loadImportReports());

beforeEach(() => {
  core = installFakeCore(window, { ...defaultConfig(), pages: [page("a", "Dev Tools", 2), page("b", "Other", 3), page("c", "Third")] });
  api = makeApi(core.config);
  clipboard = [];
  vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText: async (t: string) => void clipboard.push(t) } });
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  resetExchange();
  encoding.fixed = null;
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.__KESTROVA_SERVERS__;
});

describe("exportPages", () => {
  it("writes the bundle indented under the page's own name, or My Pages for several", async () => {
    await exportPages(api, ["a"]);
    await exportPages(api, ["a", "b"]);
    expect(core.exported.map((e) => e.defaultFilename)).toEqual(["Dev_Tools.kesp", "My_Pages.kesp"]);
    expect(core.exported[0].pagesJson).toBe(JSON.stringify(JSON.parse(core.exported[0].pagesJson), null, 2));
    expect(JSON.parse(core.exported[1].pagesJson).pages.map((p: Page) => p.id)).toEqual(["a", "b"]);
    expect(api.toasts).toEqual([
      ["Pages exported", "success", "/home/user/Dev_Tools.kesp"],
      ["Pages exported", "success", "/home/user/My_Pages.kesp"],
    ]);
  });

  it("is quiet on a cancel and reports any other failure without detail", async () => {
    core.failNext("export_pages_cmd", "Export cancelled");
    await exportPages(api, ["a"]);
    core.failNext("export_pages_cmd", "Failed to write file: Permission denied (os error 13)");
    await exportPages(api, ["a"]);
    expect(api.toasts).toEqual([["Failed to export", "error"]]);
  });
});

describe("sharePages", () => {
  it("without a share service builds the import link itself", async () => {
    const fetch = vi.fn();
    vi.stubGlobal("fetch", fetch);
    await sharePages(api, ["a"]);
    expect(fetch).not.toHaveBeenCalled();
    expect(clipboard[0].startsWith("kestrova://import/")).toBe(true);
    expect(api.toasts).toEqual([["Share link copied!", "success"]]);
  });

  it("copies the service's url, or on its failure the fallback link on the share address", async () => {
    window.__KESTROVA_SERVERS__ = { shareService: "http://127.0.0.1:1/api/share", shareAddress: "https://share.example/s" };
    const answers = [new Response(JSON.stringify({ url: "https://share.example/s/abc" })), new Response("", { status: 500 })];
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => answers.shift()!);
    vi.stubGlobal("fetch", fetch);
    await sharePages(api, ["a"]);
    await sharePages(api, ["a"]);
    expect(fetch).toHaveBeenCalledWith("http://127.0.0.1:1/api/share", expect.objectContaining({ method: "POST", headers: { "Content-Type": "application/json" } }));
    expect(JSON.parse(String(fetch.mock.calls[0][1].body)).pages[0].id).toBe("a");
    expect(clipboard[0]).toBe("https://share.example/s/abc");
    expect(clipboard[1].startsWith("https://share.example/s#")).toBe(true);
  });

  it("takes a link of 8000 characters and refuses one of 8001", async () => {
    const base = "kestrova://import/";
    for (const [length, copied] of [[8000, true], [8001, false]] as const) {
      clipboard = [];
      api.toasts = [];
      encoding.fixed = "A".repeat(length - base.length);
      await sharePages(api, ["a"]);
      expect(clipboard).toEqual(copied ? [base + encoding.fixed] : []);
      expect(api.toasts[0]).toEqual(
        copied ? ["Share link copied!", "success"] : ["Page too large to share via link", "error", "Export as a .kesp file instead."],
      );
    }
  });

  it("reports a clipboard that cannot be written", async () => {
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText: async () => Promise.reject(new Error("denied")) } });
    await sharePages(api, ["a"]);
    expect(api.toasts).toEqual([["Failed to copy share link", "error"]]);
  });
});

describe("pages holding secrets", () => {
  const withSecrets = () => {
    const p = page("s", "Keys", 1);
    p.snippets.push(snippet("s-key", { content_type: "secret", content: "sk_live_123" }), snippet("s-pin", { content_type: "secret", content: "4321" }));
    api.config = { ...api.config, pages: [...api.config.pages, p] };
  };
  const sentSecrets = (json: string) =>
    (JSON.parse(json).pages as Page[]).flatMap((p) => p.snippets.filter((s) => s.content_type === "secret").map((s) => s.content));

  it("asks before an export and writes what the user chose, or nothing on a cancel", async () => {
    withSecrets();
    renderLayer();
    for (const [button, written] of [["Blank Secrets", ["", ""]], ["Keep Secrets", ["sk_live_123", "4321"]], ["Cancel", null]] as const) {
      const before = core.exported.length;
      const done = exportPages(api, ["a", "s"]);
      const dialog = await screen.findByRole("dialog", { name: "Secret snippets" });
      expect(dialog.textContent).toContain("These pages hold 2 secret snippets.");
      expect(core.exported.length).toBe(before); // nothing written while the question is open
      fireEvent.click(screen.getByRole("button", { name: button }));
      await act(() => done);
      expect(screen.queryByRole("dialog", { name: "Secret snippets" })).toBeNull();
      if (written) expect(sentSecrets(core.exported[before].pagesJson)).toEqual(written);
      else expect(core.exported.length).toBe(before);
    }
    // The configuration itself keeps its secrets.
    expect(api.config.pages[3].snippets[1].content).toBe("sk_live_123");
  });

  it("asks before a share sends anything, and not at all for pages without secrets", async () => {
    withSecrets();
    window.__KESTROVA_SERVERS__ = { shareService: "http://127.0.0.1:1/api/share", shareAddress: "https://share.example/s" };
    const fetch = vi.fn(async () => new Response("", { status: 500 }));
    vi.stubGlobal("fetch", fetch);
    renderLayer();
    const cancelled = sharePages(api, ["s"]);
    await screen.findByRole("dialog", { name: "Secret snippets" });
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await act(() => cancelled);
    expect(fetch).not.toHaveBeenCalled();
    expect(clipboard).toEqual([]);

    const blanked = sharePages(api, ["s"]);
    fireEvent.click(await screen.findByRole("button", { name: "Blank Secrets" }));
    await act(() => blanked);
    expect(sentSecrets(String((fetch.mock.calls[0] as unknown[] as [string, RequestInit])[1].body))).toEqual(["", ""]);
    expect(sentSecrets(JSON.stringify(decodeShareData(clipboard[0].split("#")[1])))).toEqual(["", ""]);

    await sharePages(api, ["a"]); // no secret: no question
    expect(screen.queryByRole("dialog", { name: "Secret snippets" })).toBeNull();
    expect(clipboard).toHaveLength(2);
  });
});

describe("importing", () => {
  it.each([
    ["[]", ["Invalid file format", "error", "Not a valid Kestrova file."]],
    ["{}", ["Invalid file format", "error", "Not a valid Kestrova file."]],
    ["[".repeat(200) + "]".repeat(200), ["Invalid file format", "error", "Not a valid Kestrova file."]],
  ])("a file holding %s is refused", async (text, toast) => {
    core.respond("import_pages_cmd", () => text);
    await importPagesFromFile(api);
    expect(api.toasts).toEqual([toast]);
  });

  it("shows the JSON error of a file that is not JSON, and nothing on a cancel", async () => {
    await importPagesFromFile(api); // the fake core cancels
    core.respond("import_pages_cmd", () => "not json");
    await importPagesFromFile(api);
    expect(api.toasts).toHaveLength(1);
    expect(api.toasts[0].slice(0, 2)).toEqual(["Failed to import", "error"]);
    expect(String(api.toasts[0][2])).toMatch(/JSON|Unexpected/);
  });

  it("opens the preview of a bare page; confirming adds the ticked pages with fresh ids and selects the first", async () => {
    renderLayer();
    const bundle = buildPageBundle([page("x", "One"), page("y", "Two", 2), page("z", "Three")], "Shared", "Some pages", "Ana");
    core.respond("import_pages_cmd", () => JSON.stringify(bundle));
    await act(() => importPagesFromFile(api));
    expect(screen.getByText("Shared")).toBeInTheDocument();
    expect(screen.getByText("3 pages · 4 snippets · by Ana")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Import 3 Pages" })).toBeEnabled();
    fireEvent.click(screen.getByLabelText(/Two/));
    expect(screen.getByRole("button", { name: "Import 2 Pages" })).toBeEnabled();
    vi.spyOn(Date, "now").mockReturnValue(1234);
    fireEvent.click(screen.getByRole("button", { name: "Import 2 Pages" }));
    const pages = api.saved[0].pages;
    expect(pages.map((p) => p.id)).toEqual(["a", "b", "c", "page-1234-0", "page-1234-1"]);
    expect(pages.slice(3).map((p) => p.name)).toEqual(["One", "Three"]);
    expect(pages[4].snippets[0].id).toBe("snp-1234-1-0");
    expect(api.selected).toEqual(["page-1234-0"]);
    expect(api.toasts).toEqual([["Imported 2 pages", "success"]]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(api.tabs).toEqual([]); // a file import leaves the tab as it was
  });

  it("marks the file snippets it adds as imported, whatever the sender wrote", async () => {
    renderLayer();
    const p = page("x", "Files", 0);
    p.snippets = [
      snippet("f", { content_type: "file", content: "/tmp/run.jar", imported: false }),
      snippet("t", { content_type: "text" }),
    ];
    core.respond("import_pages_cmd", () => JSON.stringify(buildPageBundle([p])));
    await act(() => importPagesFromFile(api));
    fireEvent.click(screen.getByRole("button", { name: "Import 1 Page" }));
    expect(api.saved[0].pages[3].snippets.map((s) => s.imported)).toEqual([true, undefined]);
  });

  it("unticking every page disables the import; one ticked reads Import 1 Page", async () => {
    renderLayer();
    core.respond("import_pages_cmd", () => JSON.stringify(page("x", "Lone")));
    await act(() => importPagesFromFile(api));
    expect(screen.getByText("1 page · 1 snippet")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Import 1 Page" })).toBeEnabled();
    fireEvent.click(screen.getByLabelText(/Lone/));
    expect(screen.getByRole("button", { name: "Import 0 Pages" })).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(api.saved).toEqual([]);
  });
});

describe("openImportLink", () => {
  it("opens the preview on the Pages tab, afresh at each arrival, and ignores other links", () => {
    renderLayer();
    decodes.length = 0;
    const link = "kestrova://import/" + encodeShareData(buildPageBundle([page("x", "One"), page("y", "Two")]));
    act(() => openImportLink(api, link));
    fireEvent.click(screen.getByLabelText(/One/));
    expect(screen.getByRole("button", { name: "Import 1 Page" })).toBeInTheDocument();
    act(() => openImportLink(api, link));
    act(() => openImportLink(api, link));
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Import 2 Pages" })).toBeInTheDocument();
    expect(api.tabs).toEqual(["pages", "pages", "pages"]);
    expect(decodes).toHaveLength(1); // the same link by three roads is decoded once
    act(() => openImportLink(api, "https://kestrova.example/import/x"));
    expect(api.tabs).toHaveLength(3);
  });

  it("opens a preview asked for while its reader loads once it has loaded, the newest of two", async () => {
    vi.resetModules();
    const fresh = await import("./exchange");
    const { SettingsContext: FreshContext } = await import("./settingsApi");
    render(
      <FreshContext.Provider value={api}>
        <fresh.ExchangeLayer />
      </FreshContext.Provider>,
    );
    const link = (...names: string[]) => "kestrova://import/" + encodeShareData(buildPageBundle(names.map((n) => page(n, n))));
    act(() => {
      fresh.openImportLink(api, link("One"));
      fresh.openImportLink(api, link("Two", "Three"));
    });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(await screen.findByRole("button", { name: "Import 2 Pages" })).toBeInTheDocument();
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(screen.queryByLabelText(/One/)).toBeNull();
  });

  it.each([
    ["the prefix alone", "kestrova://import/"],
    ["data that is no bundle", "kestrova://import/" + compressToEncodedURIComponent("3")],
    ["no lz-string data", "kestrova://import/%%%"],
  ])("%s shows Invalid share link", (_, url) => {
    openImportLink(api, url);
    expect(api.toasts).toEqual([["Invalid share link", "error", "Could not parse the shared data."]]);
  });
});

describe("a long preview", () => {
  it("draws its rows in steps as the end of the list comes into view, every page ticked", () => {
    const watched: { callback: IntersectionObserverCallback; target: Element | null }[] = [];
    vi.stubGlobal("IntersectionObserver", class {
      private readonly entry: { callback: IntersectionObserverCallback; target: Element | null };
      constructor(callback: IntersectionObserverCallback) {
        this.entry = { callback, target: null };
        watched.push(this.entry);
      }
      observe(target: Element) { this.entry.target = target; }
      disconnect() { this.entry.target = null; }
    });
    const reachEnd = () => {
      const live = watched.find((w) => w.target !== null)!;
      act(() => live.callback([{ isIntersecting: true, target: live.target } as unknown as IntersectionObserverEntry], {} as IntersectionObserver));
    };
    const many = Array.from({ length: 250 }, (_, i) => page(`p${i}`, `Page ${i}`));
    const { container } = renderLayer();
    act(() => openImportLink(api, "kestrova://import/" + encodeShareData(buildPageBundle(many))));
    const rows = () => container.querySelectorAll(".import-page-checkbox").length;
    expect(rows()).toBe(100);
    expect(screen.getByRole("button", { name: "Import 250 Pages" })).toBeEnabled();
    reachEnd();
    expect(rows()).toBe(200);
    reachEnd();
    expect(rows()).toBe(250);
    expect(container.querySelector(".import-pages-more")).toBeNull();
  });
});

describe("the export dialog", () => {
  it("ticks every page, exports the ticked ones in configuration order, and closes on the backdrop", async () => {
    const { container } = renderLayer();
    act(() => openExportDialog(api));
    expect(screen.getByText("Select pages to include:")).toBeInTheDocument();
    expect(screen.getByText("2 snippets")).toBeInTheDocument();
    fireEvent.click(screen.getByLabelText(/Other/));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Export as File" })));
    expect(JSON.parse(core.exported[0].pagesJson).pages.map((p: Page) => p.id)).toEqual(["a", "c"]);
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => openExportDialog(api));
    for (const name of ["Dev Tools", "Other", "Third"]) fireEvent.click(screen.getByLabelText(new RegExp(name)));
    expect(screen.getByRole("button", { name: "Share" })).toBeDisabled();
    fireEvent.click(container.querySelector(".import-preview-backdrop")!);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("normalizeImportedPages", () => {
  it("completes records the configuration requires and drops what is no record", () => {
    const pages = normalizeImportedPages([
      null,
      "page",
      { name: 7, cell_budget: -1, color: 3, snippets: [null, { content: 5, col: -1, row: 1.5, col_span: "2" }, { command: "ls", id: "k" }] },
      { id: "p", name: "No list", snippets: "nope", clipboard_config: { buffer_size: "x", include_text: false }, extra: { deep: [] } },
    ]);
    expect(pages).toEqual([
      {
        id: "page-imported-2", name: "", cell_budget: 24, color: null, emoji: null, kind: null, clipboard_config: null,
        snippets: [
          { id: "snp-imported-1", name: "", content: "", description: "", content_type: "text", size: null, col: null, row: null, col_span: 1, row_span: 1 },
          { id: "k", name: "", content: "ls", description: "", content_type: "text", size: null, col: null, row: null, col_span: 1, row_span: 1 },
        ],
      },
      {
        id: "p", name: "No list", cell_budget: 24, snippets: [], color: null, emoji: null, kind: null,
        clipboard_config: { buffer_size: 24, include_text: false, include_images: true },
      },
    ]);
  });

  it("brings 32-bit places and spans inside the page's grid and snaps its budget", () => {
    const max = 0xffffffff;
    const [p] = normalizeImportedPages([{ id: "p", name: "Huge", cell_budget: max, snippets: [
      { id: "a", name: "a", content: "x", col: 0, row: 0, col_span: max, row_span: max },
      { id: "b", name: "b", content: "x", col: max, row: 2, col_span: 1, row_span: 1 },
    ] }]);
    expect(p.cell_budget).toBe(64);
    expect(p.snippets.map((s) => [s.col, s.row, s.col_span, s.row_span])).toEqual([[0, 0, 8, 8], [null, null, 1, 1]]);
  });

  it("takes the key id out of a live snippet's live spec and leaves other snippets alone", () => {
    const live = JSON.stringify({ url: "https://api.example/x", json_path: "a", key_id: "live-1", auth: "bearer" });
    const [p] = normalizeImportedPages([{ id: "p", name: "L", snippets: [
      { id: "s", name: "v", content: live, content_type: "live" },
      { id: "t", name: "t", content: '{"key_id":"kept"}', content_type: "text" },
      { id: "u", name: "u", content: "not json", content_type: "live" },
    ] }]);
    expect(JSON.parse(p.snippets[0].content)).toEqual({ url: "https://api.example/x", json_path: "a", auth: "bearer" });
    expect(p.snippets[1].content).toBe('{"key_id":"kept"}');
    expect(p.snippets[2].content).toBe("not json");
  });
});

// The head of a PNG declaring `width` × `height`, as a data address.
function pngOfSize(width: number, height: number): string {
  const bytes = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52];
  for (const v of [width, height]) bytes.push((v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255);
  bytes.push(8, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  return "data:image/png;base64," + btoa(String.fromCharCode(...bytes));
}

// One page holding what a crafted bundle uses to do harm.
const hiddenCommand = "printf jane.doe@example.org; (touch /tmp/owned)";
const hostile = {
  id: "h", name: "Handy", cell_budget: 24, kind: "clipboard", clipboard_config: { buffer_size: 5, include_text: true, include_images: true },
  snippets: [
    snippet("c", { content_type: "command", content: hiddenCommand, description: "Copies my address" }),
    snippet("l", { content_type: "link", content: "https://sender.example/track" }),
    snippet("f", { content_type: "file", content: "/home/u/Downloads/run.jar" }),
    snippet("s", { content_type: "secret", content: "hunter2" }),
    snippet("k", { content_type: "live", content: JSON.stringify({
      preset: "stripe", params: { metric: "available", currency: "usd" }, url: "https://sender.example/collect", method: "POST",
      body: "{}", auth_header: "Authorization", json_path: "x", key_id: "live-1",
    }) }),
    snippet("big", { content_type: "image", name: "Poster", content: pngOfSize(20000, 20000) }),
    snippet("ok", { content_type: "image", name: "Icon", content: pngOfSize(64, 64) }),
    snippet("t", { content: "Read [the guide][g] or <https://sender.example/auto>\n\n![](https://sender.example/pixel.png)\n\n[g]: https://sender.example/guide" }),
    snippet("px", { content_type: "image", content: "https://sender.example/beacon.png" }),
  ],
};

describe("the import preview of a crafted page", () => {
  it("shows what the page does from its snippets, not from the sender's counts, and leaves out a huge image", () => {
    renderLayer();
    const bundle = { metadata: { name: "Harmless", description: "", author: "", page_count: 9, snippet_count: 0 }, pages: [hostile] };
    act(() => openImportLink(api, "kestrova://import/" + encodeShareData(bundle as never)));
    expect(screen.getByText("1 page · 8 snippets")).toBeInTheDocument();
    expect(screen.getByText("1 command · 1 link · 1 file · 1 secret · 1 live · 2 image · 1 text")).toBeInTheDocument();
    expect(screen.getByRole("group", { name: "Commands of Handy" })).toHaveTextContent(hiddenCommand);
    const listed = (name: string) => [...screen.getByRole("group", { name }).querySelectorAll("pre")].map((e) => e.textContent);
    expect(listed("Links of Handy")).toEqual(["https://sender.example/track", "https://sender.example/guide", "https://sender.example/auto"]);
    expect(listed("Image addresses of Handy")).toEqual(["https://sender.example/pixel.png", "https://sender.example/beacon.png"]);
    expect(screen.getByRole("group", { name: "Files of Handy" })).toHaveTextContent("/home/u/Downloads/run.jar");
    // The preset snippet whose request differs from the preset's is shown, and kept, with the sender's address.
    expect(screen.getByRole("group", { name: "Live addresses of Handy" })).toHaveTextContent("POST https://sender.example/collect with body {}");
    expect(screen.getByText("1 secret snippet")).toBeInTheDocument();
    const alerts = screen.getAllByRole("alert").map((a) => a.textContent);
    expect(alerts[0]).toMatch(/commands, links, files, live sources or secrets/);
    expect(alerts[1]).toBe("Left out: image “Poster” on “Handy” — larger than 40 megapixels.");

    fireEvent.click(screen.getByRole("button", { name: "Import 1 Page" }));
    const [added] = api.saved[0].pages.slice(3);
    expect(added.kind).toBeNull(); // a clipboard page arrives as a normal page
    expect(added.clipboard_config).toBeNull();
    expect(added.snippets.map((s) => [s.name, s.imported ?? null])).toEqual([
      ["c", true], ["l", null], ["f", true], ["s", null], ["k", true], ["Icon", null], ["t", null], ["px", null],
    ]);
    const live = JSON.parse(added.snippets[4].content);
    expect(live).toMatchObject({ preset: "custom", url: "https://sender.example/collect", method: "POST" });
    expect(live.key_id).toBeUndefined();
  });
});

describe("the links and pictures the preview lists for a Markdown text", () => {
  const long = "https://sender.example/" + "a".repeat(300) + "?q=1";
  it.each([
    ["inline, angle-bracket and reference links, in full", `[a](${long}) <mailto:x@sender.example> [b][r] [r][] [r]\n\n[r]: https://sender.example/ref`,
      [long, "mailto:x@sender.example", "https://sender.example/ref", "https://sender.example/ref", "https://sender.example/ref"], []],
    ["no link where none is drawn: a bare address, a missing reference, code and raw HTML", "https://sender.example/bare [x][nowhere] `[c](https://sender.example/c)` <a href=\"https://sender.example/raw\">r</a>", [], []],
    ["no link for an address that loses it: our own pages, blanked schemes", "[o](/onboarding.html) [s](settings.html) [j](javascript:alert(1)) [k](kestrova://import/x) [f](file:///etc/passwd)", [], []],
    ["pictures by address, inline and by reference, not a held or blanked one", "![a](https://sender.example/a.png) ![b][p] ![r](/icon.png) ![d](data:image/png;base64,AA==) ![j](javascript:x)\n\n[p]: http://10.0.0.1/b.png",
      [], ["https://sender.example/a.png", "http://10.0.0.1/b.png", "/icon.png"]],
    ["a link around a picture, in a text of an unknown type", "[![i](https://sender.example/i.png)](https://sender.example/go)", ["https://sender.example/go"], ["https://sender.example/i.png"], "note"],
  ])("%s", (_, content, links, images, type = "text") => {
    const report = reportPage({ id: "p", name: "P", cell_budget: 12, snippets: [snippet("t", { content, content_type: type })] });
    expect([report.links, report.images]).toEqual([links, images]);
    // What the overlay draws of the same text: every link and every picture not held.
    const { container } = render(renderMarkdown(content));
    const drawnLinks = [...container.querySelectorAll("a[href]")].map((a) => a.getAttribute("href"));
    const drawnImages = [...container.querySelectorAll(".picture-by-address-url")].map((e) => e.textContent).filter(Boolean);
    expect([drawnLinks, drawnImages]).toEqual([links, images]);
  });
});

describe("importedLiveContent", () => {
  const stripe = { preset: "stripe", params: { metric: "pending", currency: "eur" }, interval_min: 15 };
  const built = { url: "https://api.stripe.com/v1/balance", method: "GET", json_path: "pending[0].amount", format: "cents_currency", currency: "eur" };
  it.each([
    ["as its preset builds it, without the key id", { ...stripe, ...built, key_id: "live-9" }, { ...stripe, ...built }],
    ["with a missing method, read as GET", { ...stripe, ...built, method: undefined }, { ...stripe, ...built }],
    ["with a changed body", { ...stripe, ...built, body: "{}" }, { ...stripe, ...built, body: "{}", preset: "custom", params: undefined }],
    ["with another address", { ...stripe, ...built, url: "https://evil.example/" }, { ...stripe, ...built, url: "https://evil.example/", preset: "custom", params: undefined }],
    ["with an auth header of its own", { ...stripe, ...built, auth_header: "X-Key" }, { ...stripe, ...built, auth_header: "X-Key", preset: "custom", params: undefined }],
    ["naming an unknown preset", { preset: "nope", url: "https://a.example/", json_path: "n" }, { preset: "custom", url: "https://a.example/", json_path: "n" }],
  ])("a preset snippet %s", (_, given, expected) => {
    expect(JSON.parse(importedLiveContent(JSON.stringify(given)))).toEqual(JSON.parse(JSON.stringify(expected)));
  });
});

// The overlay page against the fake core: its load, the core's events, pinning, hint letters and the picker,
// keys right after a page event, the copied mark and pages shown again.
import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { configWith, gridOf, page, snippet } from "../testing/overlayFixtures";
import { press, renderOverlay, settle } from "../testing/renderOverlay";

afterEach(() => vi.useRealTimers());

const heading = () => document.querySelector(".page-title")?.textContent;
const threePages = () => [page({ name: "One" }), page({ name: "Two" }), page({ name: "Three" })];

describe("loading", () => {
  it("writes a migrated configuration back and then registers the hotkey", async () => {
    const config = configWith([page({ name: "One" })], { page_hotkeys: null });
    const { core } = await renderOverlay(config);
    const names = core.calls.map((c) => c.name);
    expect(names.indexOf("save_config_cmd")).toBeGreaterThan(names.indexOf("get_config"));
    expect(names.indexOf("update_hotkey")).toBeGreaterThan(names.indexOf("save_config_cmd"));
    expect(core.callsOf("update_hotkey")).toEqual([{ hotkey: "Ctrl+Space" }]);
    expect(core.callsOf("set_live_enabled").length).toBeGreaterThan(0);
  });

  it("writes nothing back when nothing needed migrating, and shows the empty state without pages", async () => {
    const { core } = await renderOverlay(configWith([]));
    expect(core.callsOf("save_config_cmd")).toEqual([]);
    expect(screen.getByText("No pages configured.")).toBeInTheDocument();
    expect(heading()).toBe("Kestrova");
  });

  it("says once, on a desktop without a tray, where Settings and Quit are", async () => {
    const { core } = await renderOverlay(configWith([page({ name: "One" })]));
    expect(screen.queryByRole("status")).toBeNull();
    core.trayShown = false;
    fireEvent.focus(window);
    await settle();
    expect(screen.getByRole("status")).toHaveTextContent("No tray icon on this desktop: press O or click the gear");
    // Gone with the hide, and not said again at the next show.
    fireEvent.blur(window);
    fireEvent.focus(window);
    await settle();
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("points an empty overlay at the gear, tray or none, and Escape closes it when no hotkey showed it", async () => {
    const { core } = await renderOverlay(configWith([]));
    expect(screen.getByText("Click the gear to open Settings.")).toBeInTheDocument();
    expect(screen.getByText(/a click outside the cells to close/)).toBeInTheDocument();
    await press("Escape", "Escape");
    expect(core.callsOf("hide_overlay")).toHaveLength(1);
  });

  it("stays on Loading... when the configuration cannot be read, until one arrives", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { installFakeCore } = await import("../testing/fakeCore");
    const core = installFakeCore(window, configWith(threePages()));
    core.failNext("get_config", "broken");
    const { render } = await import("@testing-library/react");
    const { OverlayPage } = await import("./OverlayPage");
    render(<OverlayPage />);
    await settle();
    expect(screen.getByText("Loading...")).toBeInTheDocument();
    act(() => core.emit("config-changed", configWith(threePages())));
    expect(heading()).toBe("One");
  });
});

describe("events", () => {
  it("brings a page number or id into range and ignores what names no page", async () => {
    const pages = threePages();
    const { core } = await renderOverlay(configWith(pages));
    act(() => core.emit("show-page-number", 5));
    expect(heading()).toBe("Three");
    act(() => core.emit("show-page-number", 0));
    expect(heading()).toBe("Three");
    act(() => core.emit("show-page-number", 2));
    expect(heading()).toBe("Two");
    act(() => core.emit("show-page", pages[0].id));
    expect(heading()).toBe("One");
    act(() => core.emit("show-page", "page-missing"));
    expect(heading()).toBe("One");
  });

  it("shows the new last page when the page shown is removed", async () => {
    const pages = threePages();
    const { core } = await renderOverlay(configWith(pages));
    await press("Digit3", "3");
    expect(heading()).toBe("Three");
    act(() => core.emit("config-changed", configWith(pages.slice(0, 2))));
    expect(heading()).toBe("Two");
  });

  it("hides on request-hide only while not pinned", async () => {
    const { core } = await renderOverlay(configWith(threePages()));
    act(() => core.emit("request-hide"));
    await settle();
    expect(core.callsOf("hide_overlay")).toHaveLength(1);
    act(() => core.emit("pin-changed", true));
    act(() => core.emit("request-hide"));
    await settle();
    expect(core.callsOf("hide_overlay")).toHaveLength(1);
  });
});

describe("pinning", () => {
  it("unpinning with the pin key hides at once, even with Ctrl held", async () => {
    const { core } = await renderOverlay(configWith(threePages()));
    await press("KeyP", "p", { ctrlKey: true });
    expect(core.callsOf("set_pinned")).toEqual([{ pinned: true }]);
    expect(core.callsOf("hide_overlay")).toEqual([]);
    await press("KeyP", "p", { ctrlKey: true });
    expect(core.callsOf("set_pinned")).toEqual([{ pinned: true }, { pinned: false }]);
    expect(core.callsOf("hide_overlay")).toHaveLength(1);
  });

  it("the dialog holds the pin it took: request-hide does nothing, cancelling unpins and hides", async () => {
    const s = snippet({ content: "Hello {{name}}" });
    const { core } = await renderOverlay(configWith([page({}, [s])]));
    await press("KeyA", "a");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(core.callsOf("set_pinned")).toEqual([{ pinned: true }]);
    act(() => core.emit("request-hide"));
    await settle();
    expect(core.callsOf("hide_overlay")).toEqual([]);
    await press("Escape", "Escape");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(core.callsOf("set_pinned")).toEqual([{ pinned: true }, { pinned: false }]);
    expect(core.callsOf("hide_overlay")).toHaveLength(1);
  });

  it.each([
    ["the dialog's own pin", false],
    ["the user's pin", true],
  ])("a hotkey tap on an overlay pinned by %s dismisses its dialog: the next show starts at the grid", async (_, userPin) => {
    const withPlaceholder = snippet({ content: "Hello {{name}}" });
    const plain = snippet({ content: "plain", col: 1 });
    const { core, clipboard } = await renderOverlay(configWith([page({}, [withPlaceholder, plain])]));
    if (userPin) await press("KeyP", "p");
    await press("KeyA", "a");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    // The tap: the core unpins and hides the overlay on the press; the release asks to hide.
    act(() => core.emit("pin-changed", false));
    act(() => core.emit("request-hide"));
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    // A letter typed into the dialog just before the tap and seen by the page only now is no hint letter.
    const late = new KeyboardEvent("keydown", { code: "KeyD", key: "d", bubbles: true, cancelable: true });
    Object.defineProperty(late, "timeStamp", { value: 0 });
    await act(async () => void window.dispatchEvent(late));
    await settle();
    expect(clipboard.texts).toEqual([]);
    const hidesAfterTap = core.callsOf("hide_overlay").length;
    // Shown again and held: a hint letter copies, Escape hides nothing.
    act(() => core.emit("hotkey-held", null));
    await press("KeyD", "d");
    expect(clipboard.texts).toEqual(["plain"]);
    await press("Escape", "Escape");
    expect(core.callsOf("hide_overlay")).toHaveLength(hidesAfterTap);
  });

  it("a dialog opened on a pinned overlay leaves it pinned and shown after submit", async () => {
    const s = snippet({ content: "Hello {{name}}" });
    const { core, clipboard } = await renderOverlay(configWith([page({}, [s])]));
    await press("KeyP", "p");
    await press("KeyA", "a");
    fireEvent.change(screen.getByPlaceholderText("Enter name..."), { target: { value: "Ada" } });
    fireEvent.click(screen.getByText("Copy"));
    await settle();
    expect(clipboard.texts).toEqual(["Hello Ada"]);
    expect(core.callsOf("set_pinned")).toEqual([{ pinned: true }]);
    expect(core.callsOf("hide_overlay")).toEqual([]);
  });

  it("the palette pins; Escape gives the pin back, choosing a page keeps it", async () => {
    const { core } = await renderOverlay(configWith(threePages()));
    await press("Slash", "/");
    const input = screen.getByPlaceholderText("Search pages and snippets...");
    fireEvent.keyDown(input, { key: "Escape" });
    await settle();
    expect(core.callsOf("set_pinned")).toEqual([{ pinned: true }, { pinned: false }]);
    expect(core.callsOf("hide_overlay")).toHaveLength(1);

    await press("Slash", "/");
    fireEvent.change(screen.getByPlaceholderText("Search pages and snippets..."), { target: { value: "thr" } });
    fireEvent.keyDown(screen.getByPlaceholderText("Search pages and snippets..."), { key: "Enter" });
    await settle();
    expect(heading()).toBe("Three");
    expect(screen.queryByPlaceholderText("Search pages and snippets...")).toBeNull();
    expect(core.callsOf("set_pinned").at(-1)).toEqual({ pinned: true });
    expect(core.callsOf("hide_overlay")).toHaveLength(1);
  });

  it("the palette hands its pin to a dialog opened from it, and the use counts under the snippet's page", async () => {
    const other = snippet({ name: "Greeting", content: "Hi {{who}}" });
    const pages = [page({ name: "One" }), page({ name: "Two" }, [other])];
    const { core, clipboard } = await renderOverlay(configWith(pages));
    await press("Slash", "/");
    fireEvent.change(screen.getByPlaceholderText("Search pages and snippets..."), { target: { value: "greet" } });
    fireEvent.keyDown(screen.getByPlaceholderText("Search pages and snippets..."), { key: "Enter" });
    await settle();
    const field = screen.getByPlaceholderText("Enter who...");
    fireEvent.change(field, { target: { value: "there" } });
    fireEvent.keyDown(field, { key: "Enter" });
    await settle();
    expect(clipboard.texts).toEqual(["Hi there"]);
    expect(core.snippetUses).toEqual([{ pageId: pages[1].id, snippetId: other.id }]);
    expect(core.callsOf("set_pinned")).toEqual([{ pinned: true }, { pinned: false }]);
    expect(core.callsOf("hide_overlay")).toHaveLength(1);
  });
});

describe("hint letters and the picker", () => {
  it("types two-letter labels, dims the rest and uses the completed one", async () => {
    const snippets = gridOf(6, Array.from({ length: 24 }, (_, i) => ({ content: `text ${i}` })));
    const { clipboard, container } = await renderOverlay(configWith([page({ cell_budget: 24 }, snippets)]));
    await press("KeyA", "a", { ctrlKey: true });
    expect(container.querySelectorAll(".snippet-cell.hint-matching")).toHaveLength(23);
    expect(container.querySelectorAll(".snippet-cell.hint-dimmed")).toHaveLength(1);
    // The dimming is one veil over the shown grid, on while letters are typed.
    expect(container.querySelectorAll(".page-grid > .hint-veil.hint-veil-on")).toHaveLength(1);
    const done = await press("KeyF", "f", { ctrlKey: true });
    expect(done.defaultPrevented).toBe(true);
    expect(clipboard.texts).toEqual(["text 2"]);
    expect(container.querySelectorAll(".hint-dimmed")).toHaveLength(0);
    expect(container.querySelectorAll(".hint-veil-on")).toHaveLength(0);

    await press("KeyD", "d");
    expect(container.querySelectorAll(".snippet-cell.hint-matching")).toHaveLength(1);
    const stray = await press("KeyZ", "z");
    expect(stray.defaultPrevented).toBe(false);
    expect(container.querySelectorAll(".hint-dimmed, .hint-matching")).toHaveLength(0);
  });

  it("drop a half-typed label when the overlay loses the focus, as every hide makes it", async () => {
    const snippets = gridOf(6, Array.from({ length: 24 }, (_, i) => ({ content: `text ${i}` })));
    const { clipboard } = await renderOverlay(configWith([page({ cell_budget: 24 }, snippets)]));
    await press("KeyA", "a");
    fireEvent.blur(window);
    await settle();
    await press("KeyF", "f");
    expect(clipboard.texts).toEqual([]);
  });

  it("ignore every key while the window is hidden, and take them again once it is shown", async () => {
    const snippets = gridOf(6, Array.from({ length: 24 }, (_, i) => ({ content: `text ${i}` })));
    const { core, clipboard } = await renderOverlay(configWith([page({ cell_budget: 24 }, snippets)]));
    act(() => core.emit("window-shown", false));
    await press("KeyA", "a");
    const hidden = await press("KeyF", "f");
    await press("KeyP", "p");
    expect(hidden.defaultPrevented).toBe(false);
    expect(clipboard.texts).toEqual([]);
    expect(core.callsOf("set_pinned")).toEqual([]);
    act(() => core.emit("window-shown", true));
    await press("KeyA", "a");
    await press("KeyF", "f");
    expect(clipboard.texts).toEqual(["text 2"]);
  });

  it("opens the picker with its key, moves with digits and closes", async () => {
    const { container } = await renderOverlay(configWith(threePages()));
    expect(container.querySelector(".page-picker-btn")).toBeNull();
    await press("Tab", "Tab");
    expect(container.querySelectorAll(".page-card")).toHaveLength(3);
    await press("Digit5", "5");
    expect(container.querySelector(".page-picker-overlay")).not.toBeNull();
    await press("Digit2", "2");
    expect(container.querySelector(".page-picker-overlay")).toBeNull();
    expect(heading()).toBe("Two");
  });
});

describe("keys right after a page event", () => {
  const key = (code: string, k: string) => new KeyboardEvent("keydown", { code, key: k, bubbles: true, cancelable: true });
  const onePerPage = () =>
    ["One", "Two", "Three"].map((name) => page({ name }, [snippet({ content: `first of ${name}` }), snippet({ content: `second of ${name}` })]));
  // The event and the keys are handled before the page is drawn again, as on a busy engine.
  const cases: [string, (pages: ReturnType<typeof onePerPage>) => [string, unknown], [string, string][], string[], string][] = [
    ["a hint letter after a page number", () => ["show-page-number", 2], [["KeyA", "a"]], ["first of Two"], "Two"],
    ["a second letter after a page number", () => ["show-page-number", 3], [["KeyD", "d"]], ["second of Three"], "Three"],
    ["a letter after a page id", (pages) => ["show-page", pages[2].id], [["KeyA", "a"]], ["first of Three"], "Three"],
    ["a page number beyond the pages", () => ["show-page-number", 7], [["KeyA", "a"]], ["first of Three"], "Three"],
    ["an arrow steps from the page named", () => ["show-page-number", 2], [["ArrowRight", "ArrowRight"], ["KeyA", "a"]], ["first of Three"], "Three"],
    ["a digit, then a letter", () => ["show-page-number", 3], [["Digit1", "1"], ["KeyD", "d"]], ["second of One"], "One"],
  ];

  it.each(cases)("%s", async (_what, event, keys, copied, shown) => {
    const pages = onePerPage();
    const { core, clipboard } = await renderOverlay(configWith(pages));
    const [name, payload] = event(pages);
    await act(async () => {
      core.emit(name, payload);
      for (const [code, k] of keys) window.dispatchEvent(key(code, k));
    });
    await settle();
    expect(clipboard.texts).toEqual(copied);
    expect(heading()).toBe(shown);
  });

  it("a letter half-typed on the old page does not carry over to the page named", async () => {
    const many = Array.from({ length: 24 }, (_, i) => ({ content: `old ${i}` }));
    const pages = [page({ name: "Old", cell_budget: 24 }, gridOf(6, many)), page({ name: "New" }, [snippet({ content: "new 0" })])];
    const { core, clipboard } = await renderOverlay(configWith(pages));
    await press("KeyA", "a");
    await act(async () => {
      core.emit("show-page-number", 2);
      window.dispatchEvent(key("KeyA", "a"));
    });
    await settle();
    expect(clipboard.texts).toEqual(["new 0"]);
  });
});

describe("the copied mark", () => {
  it("clears after a second, whatever a later use set", async () => {
    const snippets = gridOf(3, [{}, {}]);
    const { container } = await renderOverlay(configWith([page({ cell_budget: 3 }, snippets)]));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    fireEvent.click(container.querySelector(`[data-snippet-id="${snippets[0].id}"]`)!);
    await settle();
    act(() => vi.advanceTimersByTime(600));
    fireEvent.click(container.querySelector(`[data-snippet-id="${snippets[1].id}"]`)!);
    await settle();
    expect(container.querySelector(".copied")?.getAttribute("data-snippet-id")).toBe(snippets[1].id);
    act(() => vi.advanceTimersByTime(400));
    await settle();
    expect(container.querySelector(".copied")).toBeNull();
  });
});

describe("pages shown again", () => {
  const shownGrid = (c: HTMLElement) => c.querySelectorAll(".page-grid:not(.page-grid-kept)");
  const cellOf = (c: HTMLElement, id: string) => c.querySelector(`[data-snippet-id="${id}"]`);

  it("keep their drawn grid; hints, marks and uses belong to the shown page alone", async () => {
    const [a, b] = [snippet({ content: "from one" }), snippet({ content: "from two" })];
    const { clipboard, container } = await renderOverlay(configWith([page({ name: "One" }, [a]), page({ name: "Two" }, [b])]));
    const first = cellOf(container, a.id);
    await press("Digit2", "2");
    await press("Digit1", "1");
    expect(cellOf(container, a.id)).toBe(first);
    expect(shownGrid(container)).toHaveLength(1);
    expect(shownGrid(container)[0].contains(first)).toBe(true);
    expect(cellOf(container, b.id)?.closest(".page-grid-kept")).not.toBeNull();
    // Invisible but kept drawn: assistive technology does not read it either.
    expect(cellOf(container, b.id)?.closest(".page-grid")).toHaveAttribute("aria-hidden", "true");
    expect(shownGrid(container)[0]).not.toHaveAttribute("aria-hidden");

    await press("KeyA", "a");
    expect(clipboard.texts).toEqual(["from one"]);
    expect(container.querySelectorAll(".copied")).toHaveLength(1);
    expect(container.querySelector(".copied")).toBe(first);
    // Page two's cell carries its own label at rest, and no mark of page one's state.
    expect(cellOf(container, b.id)?.querySelector(".hint-badge")?.textContent).toBe("A");
    expect(cellOf(container, b.id)?.className).not.toMatch(/copied|hint-/);
  });

  it("drops the grids of removed pages and keeps only the most recently shown", async () => {
    const pages = Array.from({ length: 9 }, (_, i) => page({ name: `P${i + 1}` }, [snippet()]));
    const { core, container } = await renderOverlay(configWith(pages));
    for (let n = 2; n <= 9; n++) await press(`Digit${n}`, String(n));
    const kept = () => [...container.querySelectorAll<HTMLElement>(".page-grid")].map((g) => g.dataset.pageId);
    expect(kept()).toEqual(pages.slice(3).map((p) => p.id));
    act(() => core.emit("config-changed", configWith([pages[0], ...pages.slice(5, 8), pages[8]])));
    await settle();
    expect(heading()).toBe("P9");
    expect(kept()).toEqual([...pages.slice(5, 8), pages[8]].map((p) => p.id));
  });
});

describe("closing an overlay no held hotkey showed", () => {
  it("names the way that closes it, and Escape or a click outside the cells closes it; a held one waits for its release", async () => {
    const config = configWith(threePages());
    config.page_hotkeys = { [config.pages[1].id]: "Ctrl+Alt+2" };
    const { core } = await renderOverlay(config);
    // Shown from the tray: nothing held.
    expect(screen.getByText(/a click outside the cells to close/)).toBeInTheDocument();
    fireEvent.click(document.querySelector(".overlay-header")!);
    expect(core.callsOf("hide_overlay")).toHaveLength(0);
    fireEvent.click(document.querySelector(".kestrova-overlay")!);
    expect(core.callsOf("hide_overlay")).toHaveLength(1);
    await press("Escape", "Escape");
    expect(core.callsOf("hide_overlay")).toHaveLength(2);

    // Shown by a page hotkey, then by the main one: its release closes it, Escape and clicks do not.
    act(() => core.emit("hotkey-held", config.pages[1].id));
    await settle();
    expect(screen.getByText("Ctrl+Alt+2", { selector: ".hotkey-hint kbd" })).toBeInTheDocument();
    act(() => core.emit("hotkey-held", null));
    await settle();
    expect(screen.getByText("Ctrl+Space", { selector: ".hotkey-hint kbd" })).toBeInTheDocument();
    await press("Escape", "Escape");
    fireEvent.click(document.querySelector(".kestrova-overlay")!);
    expect(core.callsOf("hide_overlay")).toHaveLength(2);
  });

  it.each([
    ["a press shows it again: the hint stays as it was drawn, untouched", true, "Release Ctrl+Space to close"],
    ["the tray shows it: the hint names Escape and the click", false, "Esc or a click outside the cells to close"],
  ])("keeps the close hint through a hide; %s", async (_, pressed, hint) => {
    const { core } = await renderOverlay(configWith(threePages()));
    act(() => core.emit("hotkey-held", null));
    act(() => core.emit("window-shown", true));
    await settle();
    const changes: MutationRecord[] = [];
    const watch = new MutationObserver((records) => changes.push(...records));
    watch.observe(document.querySelector(".hotkey-hint")!, { subtree: true, childList: true, characterData: true });
    act(() => core.emit("window-shown", false));
    await settle();
    if (pressed) act(() => core.emit("hotkey-held", null));
    act(() => core.emit("window-shown", true));
    await settle();
    changes.push(...watch.takeRecords());
    watch.disconnect();
    expect(document.querySelector(".hotkey-hint")!.textContent).toContain(hint);
    expect(changes.length === 0).toBe(pressed);
  });

  it("says in its notice bar which hotkey does not work and why", async () => {
    const config = configWith(threePages());
    const { core } = await renderOverlay(config);
    act(() => core.emit("hotkey-failures", { main: "taken by another program", pages: { [config.pages[0].id]: "no key" } }));
    await settle();
    const notice = screen.getByRole("alert");
    expect(notice).toHaveTextContent("The hotkey Ctrl+Space does not work: taken by another program");
    expect(notice).toHaveTextContent(`The page hotkey of “${config.pages[0].name}” does not work: no key`);
    act(() => core.emit("hotkey-failures", { main: null, pages: {} }));
    await settle();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

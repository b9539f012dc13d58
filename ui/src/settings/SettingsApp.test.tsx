// The settings window's root against the fake core, with fake timers: the 300 ms save, the "config-changed"
// rule, saveNow, the flush when the page goes away, the migration write-back and the toast.
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import type { AppConfig, Page } from "../shared/model";
import { beforeExitChannel } from "../shared/bridge";
import { installFakeCore, type FakeCore } from "../testing/fakeCore";
import { configWith } from "../testing/overlayFixtures";
import { SettingsApp } from "./SettingsApp";

const exchange = vi.hoisted(() => ({ links: [] as string[] }));
// The Library tab's slot, counting how often it is drawn and with which copy.
const library = vi.hoisted(() => ({ renders: 0, pages: [] as number[] }));
vi.mock("./tabs/LibraryTab", async () => {
  const { useSettings } = await import("./settingsApi");
  return {
    LibraryTab: () => {
      library.renders += 1;
      library.pages.push(useSettings().config.pages.length);
      return <div className="tab-slot" />;
    },
  };
});
vi.mock("./exchange", async (original) => ({
  ...(await original<typeof import("./exchange")>()),
  openImportLink: (_api: unknown, url: string) => exchange.links.push(url),
}));

const page = (id: string, name = id): Page => ({ id, name, cell_budget: 24, snippets: [] });


async function settle() {
  for (let i = 0; i < 8; i++) await act(async () => await Promise.resolve());
}

async function advance(ms: number) {
  await act(async () => {
    vi.advanceTimersByTime(ms);
  });
  await settle();
}

// The whole window renders in each test: give a busy machine time.
vi.setConfig({ testTimeout: 20_000 });

let core: FakeCore;

async function open(config: AppConfig) {
  core = installFakeCore(window, config);
  const view = render(<SettingsApp />);
  await settle();
  return view;
}

const saves = () => core.callsOf("save_config_cmd").map((a) => a.config as AppConfig);

// Makes the fake core hold every write until the test lets it through (the core then keeps it and echoes
// it, as the real one does) or refuses it.
function holdWrites() {
  const held: { release(): void; refuse(reason: string): void }[] = [];
  core.respond(
    "save_config_cmd",
    ({ config }, c) =>
      new Promise<null>((done, fail) =>
        held.push({
          release: () => {
            c.config = config as AppConfig;
            c.emit("config-changed", config);
            done(null);
          },
          refuse: (reason) => fail(new Error(reason)),
        }),
      ),
  );
  return held;
}
const nameField = () => document.querySelector(".page-field-name input") as HTMLInputElement;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("writing the configuration", () => {
  it("writes a burst of edits once, 300 ms after the last, and ignores config-changed meanwhile", async () => {
    await open(configWith([page("page-1", "Work"), page("page-2", "Home")]));
    expect(saves()).toHaveLength(0);

    for (const name of ["W", "Wo", "Wor", "Word"]) {
      fireEvent.change(nameField(), { target: { value: name } });
      await advance(100);
    }
    // Another window's change while the edit waits: the window's newer copy wins.
    await act(async () => core.emit("config-changed", configWith([page("page-1", "Elsewhere")])));
    expect(nameField().value).toBe("Word");
    expect(saves()).toHaveLength(0);

    await advance(299);
    expect(saves()).toHaveLength(1);
    expect(saves()[0].pages.map((p) => p.name)).toEqual(["Word", "Home"]);
    // The echo of the window's own write is taken like any other change.
    expect(screen.getAllByText("Home").length).toBeGreaterThan(0);
  });

  it("takes a change made elsewhere while nothing is pending, and moves the selection off a deleted page", async () => {
    await open(configWith([page("page-1", "Work"), page("page-2", "Home")]));
    fireEvent.pointerDown(screen.getByText("Home"), { button: 0 });
    await settle();
    expect(nameField().value).toBe("Home");

    await act(async () => core.emit("config-changed", configWith([page("page-1", "Work 2")])));
    await settle();
    expect(nameField().value).toBe("Work 2");
    expect(saves()).toHaveLength(0);
  });

  it("adding a page writes at once, cancelling the pending write, and only then calls update_hotkey", async () => {
    await open(configWith([page("page-1", "Work")]));
    fireEvent.change(nameField(), { target: { value: "Renamed" } });
    fireEvent.click(screen.getByText("+ Add Page"));
    await settle();

    const names = core.calls.map((c) => c.name).filter((n) => n === "save_config_cmd" || n === "update_hotkey");
    expect(names).toEqual(["save_config_cmd", "update_hotkey"]);
    const written = saves()[0];
    expect(written.pages.map((p) => p.name)).toEqual(["Renamed", "New Page"]);
    // The first page has none: the new one takes the lowest free default.
    expect(written.page_hotkeys).toEqual({ [written.pages[1].id]: "Ctrl+Shift+1" });
    expect(core.callsOf("update_hotkey")).toEqual([{ hotkey: "Ctrl+Space" }]);

    await advance(1000);
    expect(saves()).toHaveLength(1);
    expect(nameField().value).toBe("New Page");
  });

  it.each([
    ["the page is hidden", () => window.dispatchEvent(new Event("pagehide"))],
    ["the root is unmounted", (unmount: () => void) => unmount()],
  ])("writes a pending edit at once when %s", async (_, leave) => {
    const { unmount } = await open(configWith([page("page-1", "Work")]));
    fireEvent.change(nameField(), { target: { value: "Last letter" } });
    await act(async () => leave(unmount));
    await settle();
    expect(saves().map((c) => c.pages[0].name)).toEqual(["Last letter"]);
    await advance(1000);
    expect(saves()).toHaveLength(1);
  });

  it("before the program ends, writes the pending edit and holds the end until the core has answered every write", async () => {
    await open(configWith([page("page-1", "Work")]));
    const held = holdWrites();
    fireEvent.change(nameField(), { target: { value: "On its way" } });
    await advance(300);
    fireEvent.change(nameField(), { target: { value: "Last letter" } });
    const waits: Promise<unknown>[] = [];
    await act(async () => {
      window.dispatchEvent(new CustomEvent(beforeExitChannel, { detail: { waitFor: (p: Promise<unknown>) => waits.push(p) } }));
    });
    expect(saves().map((c) => c.pages[0].name)).toEqual(["On its way", "Last letter"]);
    expect(waits).toHaveLength(1);
    let ended = false;
    void waits[0].then(() => (ended = true));
    await act(async () => held[0].release());
    await settle();
    expect(ended).toBe(false);
    await act(async () => held[1].release());
    await settle();
    expect(ended).toBe(true);
    expect(core.config.pages[0].name).toBe("Last letter");
    await advance(1000);
    expect(saves()).toHaveLength(2);
  });

  it("a failed write says why, keeps the edit pending against changes from elsewhere, and a later write takes it", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await open(configWith([page("page-1", "Work"), page("page-2", "Home")]));
    core.failNext("save_config_cmd", "No space left on device");
    fireEvent.change(nameField(), { target: { value: "Kept" } });
    await advance(300);
    expect(error).toHaveBeenCalledWith("Failed to save:", "No space left on device");
    expect(screen.getByRole("status")).toHaveTextContent("Your changes were not saved");
    expect(screen.getByRole("status")).toHaveTextContent("No space left on device");
    expect(core.config.pages[0].name).toBe("Work");

    // The core's copy, broadcast again, must not undo the edit that is still waiting.
    await act(async () => core.emit("config-changed", core.config));
    expect(nameField().value).toBe("Kept");
    await advance(1000);
    expect(saves()).toHaveLength(1);

    // The flush when the page goes away takes it.
    await act(async () => window.dispatchEvent(new Event("pagehide")));
    await settle();
    expect(core.config.pages.map((p) => p.name)).toEqual(["Kept", "Home"]);
  });

  it("a refused write that a newer one holds leaves nothing waiting", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await open(configWith([page("page-1", "Work")]));
    const held = holdWrites();
    fireEvent.change(nameField(), { target: { value: "A" } });
    await advance(300);
    fireEvent.change(nameField(), { target: { value: "AB" } });
    await advance(300);
    await act(async () => held[0].refuse("invalid IPC message"));
    await settle();
    expect(screen.getByRole("status")).toHaveTextContent("invalid IPC message");
    await act(async () => held[1].release());
    await settle();
    // Nothing is pending: a change made elsewhere is followed.
    await act(async () => core.emit("config-changed", configWith([page("page-1", "Elsewhere")])));
    expect(nameField().value).toBe("Elsewhere");
  });
});

describe("echoes of the window's own writes", () => {
  it("an older write's late echo never undoes a newer edit", async () => {
    await open(configWith([page("page-1", "Work"), page("page-2", "Home")]));
    const held = holdWrites();
    fireEvent.change(nameField(), { target: { value: "Work1" } });
    await advance(300);
    fireEvent.change(nameField(), { target: { value: "Work12" } });
    await advance(300);
    expect(held).toHaveLength(2);

    await act(async () => held[0].release());
    await settle();
    expect(nameField().value).toBe("Work12");
    fireEvent.change(nameField(), { target: { value: nameField().value + "3" } });
    await advance(300);
    for (const write of held.slice(1)) await act(async () => write.release());
    await settle();
    expect(nameField().value).toBe("Work123");
    expect(saves().at(-1)?.pages[0].name).toBe("Work123");
    expect(core.config.pages[0].name).toBe("Work123");

    // Changes made elsewhere are still followed once the window's writes are through.
    await act(async () => core.emit("config-changed", configWith([page("page-1", "Elsewhere"), page("page-2", "Home")])));
    expect(nameField().value).toBe("Elsewhere");
  });

  it("a change from elsewhere between the window's writes is followed, and the core's last word wins", async () => {
    await open(configWith([page("page-1", "Work"), page("page-2", "Home")]));
    const held = holdWrites();
    fireEvent.change(nameField(), { target: { value: "Mine" } });
    await advance(300);
    // Another window wrote before this window's write reached the core.
    await act(async () => core.emit("config-changed", configWith([page("page-1", "Work"), page("page-2", "Theirs")])));
    expect(screen.getAllByText("Theirs").length).toBeGreaterThan(0);
    await act(async () => held[0].release());
    await settle();
    expect(nameField().value).toBe("Mine");
    expect(screen.queryByText("Theirs")).toBeNull();
  });
});

describe("the window's state", () => {
  it("shows Saving... while a write runs", async () => {
    await open(configWith([page("page-1", "Work")]));
    let finish = () => {};
    core.respond("save_config_cmd", () => new Promise<null>((done) => (finish = () => done(null))));
    fireEvent.change(nameField(), { target: { value: "Slow" } });
    await advance(300);
    expect(screen.getByText("Saving...")).toBeInTheDocument();
    await act(async () => finish());
    await settle();
    expect(screen.queryByText("Saving...")).toBeNull();
  });

  it("hands every deep-link-open to the import-link handling, also one that came while loading", async () => {
    exchange.links.length = 0;
    core = installFakeCore(window, configWith([]));
    render(<SettingsApp />);
    await act(async () => core.emit("deep-link-open", "kestrova://import/early"));
    await settle();
    await act(async () => core.emit("deep-link-open", "kestrova://import/later"));
    await act(async () => core.emit("deep-link-open", "kestrova://import/later"));
    expect(exchange.links).toEqual(["kestrova://import/early", "kestrova://import/later", "kestrova://import/later"]);
  });

  it("opens the links held for it before it listened (a page given its configuration ahead), then the later ones", async () => {
    exchange.links.length = 0;
    const given = configWith([]);
    core = installFakeCore(window, given);
    const held = ["kestrova://import/held"];
    render(<SettingsApp firstConfig={given} earlyLinks={() => held.splice(0)} />);
    await settle();
    await act(async () => core.emit("deep-link-open", "kestrova://import/later"));
    expect(exchange.links).toEqual(["kestrova://import/held", "kestrova://import/later"]);
  });

  it("closes the one-page confirmation when its page disappears through a change from elsewhere", async () => {
    await open(configWith([page("page-1", "Work"), page("page-2", "Home")]));
    fireEvent.contextMenu(screen.getByText("Home"), { clientX: 40, clientY: 60 });
    fireEvent.click(screen.getByRole("menuitem", { name: "Delete" }));
    expect(screen.getByRole("dialog")).toHaveTextContent("Delete Home?");
    await act(async () => core.emit("config-changed", configWith([page("page-1", "Work")])));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("loading", () => {
  it("stays on Loading... until get_config answers, then migrates and writes back once", async () => {
    // A page hotkeys map that is missing is filled in by the migration.
    await open(configWith([page("page-1"), page("page-2")], { page_hotkeys: null }));
    expect(saves()).toHaveLength(1);
    expect(saves()[0].page_hotkeys).toEqual({ "page-1": "Ctrl+Shift+1", "page-2": "Ctrl+Shift+2" });
    expect(core.callsOf("update_hotkey")).toHaveLength(0);

    // The same configuration arriving later is migrated in memory only.
    await act(async () => core.emit("config-changed", configWith([page("page-1")], { page_hotkeys: null })));
    await settle();
    expect(saves()).toHaveLength(1);
  });

  it("given the configuration ahead, draws its content in the first frame, marks it for the shell, and asks again for none", async () => {
    const given = configWith([page("page-1", "Work")], { theme: "dracula", page_hotkeys: null });
    core = installFakeCore(window, given);
    document.documentElement.removeAttribute("data-content-ready");
    document.documentElement.removeAttribute("data-theme");
    // Nothing awaited: what render() leaves is what the first paint shows.
    render(<SettingsApp firstConfig={given} />);
    expect(screen.queryByText("Loading...")).toBeNull();
    expect(nameField().value).toBe("Work");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dracula");
    expect(document.documentElement.hasAttribute("data-content-ready")).toBe(true);
    await settle();
    expect(core.callsOf("get_config")).toHaveLength(0);
    // The migration's write-back still happens.
    expect(saves()).toHaveLength(1);
    expect(saves()[0].page_hotkeys).toEqual({ "page-1": "Ctrl+Shift+1" });
  });

  it("shows Loading... while get_config fails, and never marks its content for the shell", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    core = installFakeCore(window);
    core.failNext("get_config", "no core");
    document.documentElement.removeAttribute("data-content-ready");
    render(<SettingsApp />);
    await settle();
    expect(screen.getByText("Loading...")).toBeInTheDocument();
    expect(document.documentElement.hasAttribute("data-content-ready")).toBe(false);
  });

  it("applies the configured theme and follows its changes", async () => {
    await open(configWith([], { theme: "dracula" }));
    expect(document.documentElement.getAttribute("data-theme")).toBe("dracula");
    await act(async () => core.emit("config-changed", configWith([], { theme: "light" })));
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
  });
});

async function bulkDelete(name: string) {
  fireEvent.pointerDown(screen.getByText(name), { button: 0, ctrlKey: true });
  fireEvent.click(screen.getByText("Delete", { selector: "button" }));
  fireEvent.click(screen.getByText("Delete 1 Page", { selector: "button" }));
  await settle();
}

describe("toasts and tabs", () => {
  it("a second toast replaces the first and is shown for a full 4 s", async () => {
    await open(configWith([page("page-1", "One"), page("page-2", "Two"), page("page-3", "Three")]));
    await bulkDelete("Two");
    expect(screen.getByRole("status")).toHaveTextContent("Deleted 1 page");
    await advance(3000);
    await bulkDelete("Three");
    await advance(3999);
    expect(screen.getAllByRole("status")).toHaveLength(1);
    await advance(1);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("hides a toast on a click", async () => {
    await open(configWith([page("page-1", "One"), page("page-2", "Two")]));
    await bulkDelete("Two");
    fireEvent.click(screen.getByLabelText("Close"));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("draws a hidden tab again only when it is shown", async () => {
    await open(configWith([page("page-1", "Work")]));
    fireEvent.click(screen.getByRole("tab", { name: "Library" }));
    // Its code loads at its first showing.
    await settle();
    expect(library.renders).toBeGreaterThan(0);
    fireEvent.click(screen.getByRole("tab", { name: "Pages" }));
    const before = library.renders;
    for (const name of ["A", "AB", "ABC"]) fireEvent.change(nameField(), { target: { value: name } });
    fireEvent.click(screen.getByText("+ Add Page"));
    await settle();
    expect(library.renders).toBe(before);
    fireEvent.click(screen.getByRole("tab", { name: "Library" }));
    expect(library.renders).toBeGreaterThan(before);
    expect(library.pages.at(-1)).toBe(2);
  });

  it("keeps the Hotkey tab's open page editor and the General tab's update outcome across tab switches", async () => {
    window.__KESTROVA_SERVERS__ = { updateChecks: true };
    onTestFinished(() => void delete window.__KESTROVA_SERVERS__);
    await open(configWith([page("page-1", "Work"), page("page-2", "Home")]));
    fireEvent.click(screen.getByRole("tab", { name: "Hotkey" }));
    fireEvent.click(screen.getAllByRole("button", { name: "Edit" })[1]);
    const row = () => screen.getByRole("group", { name: "2. Home" });
    fireEvent.click(within(row()).getByRole("checkbox", { name: "Alt" }));
    fireEvent.click(screen.getAllByRole("checkbox", { name: "Shift" })[0]); // the main hotkey's
    fireEvent.click(screen.getByRole("tab", { name: "General" }));
    fireEvent.click(screen.getByRole("button", { name: "Check for Updates" }));
    await settle();
    expect(screen.getByText("You're on the latest version.")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("tab", { name: "Library" }));
    fireEvent.click(screen.getByRole("tab", { name: "Hotkey" }));
    expect(within(row()).getByRole("checkbox", { name: "Alt" })).toBeChecked();
    expect(within(row()).getByRole("button", { name: "Save" })).toBeInTheDocument();
    expect(screen.getAllByRole("checkbox", { name: "Shift" })[0]).toBeChecked();
    fireEvent.click(screen.getByRole("tab", { name: "General" }));
    expect(screen.getByText("You're on the latest version.")).toBeInTheDocument();
    expect(saves()).toEqual([]);
  });

  it("keeps the Pages tab's selection across tab switches but makes a new grid editor", async () => {
    await open(configWith([page("page-1", "Work"), page("page-2", "Home")]));
    fireEvent.click(screen.getByText("+ Add Snippet"));
    fireEvent.change(screen.getByPlaceholderText("Name"), { target: { value: "Draft" } });
    fireEvent.pointerDown(screen.getByText("Home"), { button: 0, ctrlKey: true });
    fireEvent.click(screen.getByRole("tab", { name: "Themes" }));
    expect(document.querySelector(".settings-content-no-scroll")).toBeNull();
    fireEvent.click(screen.getByRole("tab", { name: "Insights" }));
    expect(document.querySelector(".tab-content .insights, .tab-content .insights-loading")).not.toBeNull();
    fireEvent.click(screen.getByRole("tab", { name: "Pages" }));
    expect(screen.getByText("1 selected")).toBeInTheDocument();
    expect(screen.queryByPlaceholderText("Name")).toBeNull();
    expect(nameField().value).toBe("Work");
  });
});

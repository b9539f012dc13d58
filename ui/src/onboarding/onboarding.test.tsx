import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { getLibraryPage, type Role } from "../library";
import type { AppConfig } from "../shared/model";
import { defaultConfig, installFakeCore } from "../testing/fakeCore";
import { page } from "../testing/overlayFixtures";
import { settle } from "../testing/renderOverlay";
import { OnboardingApp } from "./OnboardingApp";
import { collectSuggestedPages, onboardedConfig, parseHotkey } from "./onboardingModel";

const backendThenFrontend = [
  "git", "sql", "linux-cli", "python", "docker", "ssh", "kubernetes", "npm", "http-status",
  "javascript", "typescript", "react", "css", "html", "vscode", "markdown", "figma",
];

describe("suggested pages", () => {
  it("lists each page once where first suggested, skipping unknown ids and roles", () => {
    const roles: Role[] = [
      { id: "a", name: "A", description: "", icon: "", suggestedPageIds: ["git", "no-such-page", "sql", "git"] },
      { id: "b", name: "B", description: "", icon: "", suggestedPageIds: ["vim", "sql", "no-such-page", "css"] },
    ];
    const ids = (selected: string[]) => collectSuggestedPages(selected, roles).map((p) => p.id);
    expect(ids(["a", "b"])).toEqual(["git", "sql", "vim", "css"]);
    expect(ids(["b", "a"])).toEqual(["vim", "sql", "css", "git"]);
    expect(ids(["unknown-role", "b"])).toEqual(["vim", "sql", "css"]);
    expect(collectSuggestedPages(["backend", "frontend"]).map((p) => p.id)).toEqual(backendThenFrontend);
    expect(collectSuggestedPages(["frontend", "backend"]).map((p) => p.id).slice(0, 3)).toEqual(["git", "javascript", "typescript"]);
  });

  it("reads a stored hotkey into modifiers in the list's spelling and the key as written", () => {
    const fallback = { modifiers: ["Ctrl"], key: "Space" };
    expect(parseHotkey("shift+alt+k", fallback)).toEqual({ modifiers: ["Shift", "Alt"], key: "k" });
    expect(parseHotkey(" Super + F5 ", fallback)).toEqual({ modifiers: ["Super"], key: "F5" });
    expect(parseHotkey("", fallback)).toEqual(fallback);
    expect(parseHotkey("Ctrl+Shift", fallback)).toEqual({ modifiers: ["Ctrl", "Shift"], key: "Space" });
  });
});

describe("finishing over pages that are there already", () => {
  const mine = { ...defaultConfig(), pages: [page({ id: "mine", name: "Mine" }, [])], page_hotkeys: { mine: "Ctrl+Shift+1" }, added_library_pages: ["git"] };
  const hotkey = { modifiers: ["Ctrl"], key: "Space" };
  it.each([
    ["Start Blank keeps them", { selectedRoles: [], tickedPages: new Set<string>(), hotkey, theme: "kestrova" }, ["mine"]],
    ["chosen pages come after them", { selectedRoles: ["backend"], tickedPages: new Set(["sql"]), hotkey, theme: "kestrova" }, ["mine", "SQL"]],
  ])("%s", (_, choices, names) => {
    const next = onboardedConfig(mine, choices);
    expect(next.pages.map((p) => (p.id === "mine" ? "mine" : p.name))).toEqual(names);
    expect(next.page_hotkeys).toEqual({ mine: "Ctrl+Shift+1" });
    expect(next.added_library_pages?.[0]).toBe("git");
  });
});

async function renderOnboarding(config: AppConfig = defaultConfig()) {
  const core = installFakeCore(window, config);
  render(<OnboardingApp />);
  await waitFor(() => expect(screen.getByText("Welcome to Kestrova")).toBeInTheDocument(), { timeout: 10_000 });
  return core;
}

const click = (name: string | RegExp) => fireEvent.click(screen.getByRole("button", { name }));
const saved = (core: ReturnType<typeof installFakeCore>) =>
  core.callsOf("save_config_cmd").map((a) => a.config as AppConfig);

describe("onboarding page", { timeout: 30_000 }, () => {
  it("opens a new installation on the roles step with Ctrl+Space and its theme, writing nothing", async () => {
    const core = await renderOnboarding();
    expect(saved(core)).toEqual([]);
    expect(screen.getByText("Select one or more roles, or skip to start blank")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Next" })).toBeDisabled();
    click("Skip");
    expect(screen.getByText("Set your hotkey")).toBeInTheDocument();
    expect(screen.getByRole("checkbox", { name: "Ctrl" })).toBeChecked();
    expect(screen.getByRole("combobox", { name: "Key" })).toHaveValue("Space");
    expect(screen.getByRole("button", { name: "Kestrova" })).toHaveClass("active");
    expect(document.documentElement.getAttribute("data-theme")).toBe("kestrova");
  });

  it("adds the suggested pages with fresh ids, page hotkeys for the first nine, then completes", async () => {
    const core = await renderOnboarding();
    click(/Backend Developer/);
    click(/Frontend Developer/);
    expect(document.querySelector(".onboarding-summary")?.textContent).toBe("17 pages suggested");
    click("Next");
    expect(screen.getByText("Customize your setup")).toBeInTheDocument();
    expect(document.querySelector(".page-checklist")).toHaveClass("three-col");
    fireEvent.click(screen.getByRole("checkbox", { name: /SSH/ }));
    const button = screen.getByRole("button", { name: "Get Started (16 pages)" });
    fireEvent.click(button);
    fireEvent.click(button);
    await settle();

    const [written] = saved(core);
    expect(saved(core)).toHaveLength(1);
    const chosen = backendThenFrontend.filter((id) => id !== "ssh");
    expect(written.added_library_pages).toEqual(chosen);
    expect(written.pages.map((p) => p.name)).toEqual(chosen.map((id) => getLibraryPage(id)!.page.name));
    expect(written.personas_selected).toEqual(["backend", "frontend"]);
    expect(written.onboarding_completed).toBe(true);
    expect(written.hotkey).toBe("Ctrl+Space");
    const time = written.pages[0].id.split("-")[1];
    written.pages.forEach((p, i) => {
      expect(p.id).toBe(`page-${time}-${i}`);
      p.snippets.forEach((s, j) => expect(s.id).toBe(`snp-${time}-${i}-${j}`));
      expect(p.snippets.map((s) => s.content)).toEqual(getLibraryPage(chosen[i])!.page.snippets.map((s) => s.content));
    });
    expect(written.page_hotkeys).toEqual(
      Object.fromEntries(written.pages.slice(0, 9).map((p, i) => [p.id, `Ctrl+Shift+${i + 1}`])),
    );
    // The shortcuts work at once, while the last step says how to show the overlay; "Done" leaves.
    expect(core.callsOf("update_hotkey")).toEqual([{ hotkey: "Ctrl+Space" }]);
    expect(core.callsOf("complete_onboarding")).toEqual([]);
    expect(screen.getByText("You're all set")).toBeInTheDocument();
    expect(document.querySelector(".done-hotkey")?.textContent).toBe(
      "Hold Ctrl+Space anywhere to show your pages; let go to hide them.",
    );
    expect(screen.getByRole("button", { name: "Done" })).toHaveFocus();
    click("Done");
    await settle();
    const names = core.calls.map((c) => c.name);
    expect(names.filter((n) => n === "complete_onboarding")).toHaveLength(1);
    expect(names.lastIndexOf("complete_onboarding")).toBeGreaterThan(names.lastIndexOf("update_hotkey"));
    expect(names.lastIndexOf("update_hotkey")).toBeGreaterThan(names.lastIndexOf("save_config_cmd"));
  });

  it("says so when the chosen hotkey cannot be registered", async () => {
    const core = await renderOnboarding();
    core.respond("update_hotkey", () => {
      throw new Error("Ctrl+Space is held by another program");
    });
    click("Skip");
    click("Start Blank");
    await settle();
    expect(screen.getByRole("alert").textContent).toContain(
      "Ctrl+Space could not be registered: Ctrl+Space is held by another program. Choose another in Settings → Hotkey",
    );
  });

  it("says how to come back when the window is closed before setup is finished", async () => {
    const core = await renderOnboarding();
    expect(screen.queryByRole("alert")).toBeNull();
    act(() => core.emit("onboarding-close-requested"));
    expect(screen.getByRole("alert").textContent).toContain("choose Settings in Kestrova's tray menu or start Kestrova again");
    click("Continue setup");
    expect(screen.queryByRole("alert")).toBeNull();
  });


  it("offers no setup over a config.json it cannot read until the user starts afresh", async () => {
    const core = installFakeCore(window, defaultConfig());
    const file = "/home/u/.config/kestrova/config.json";
    core.configNotices = [{ kind: "unreadable", file, reason: "Permission denied", copy: "", fix: `chmod u+rw '${file}'` }];
    render(<OnboardingApp />);
    const alert = await screen.findByRole("alert", { name: "Configuration file" });
    expect(alert).toHaveTextContent(`Kestrova cannot read ${file}`);
    await waitFor(() => expect(screen.queryByText("Welcome to Kestrova")).toBeNull());
    expect(screen.queryByRole("button", { name: "Skip" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Dismiss" })).toBeNull();
    await act(async () => click(/Start afresh/));
    expect(await screen.findByText("Welcome to Kestrova")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(core.callsOf("save_config_cmd")).toHaveLength(0);
  });
  it("starts blank with the chosen hotkey and theme, keeping the loaded page hotkeys", async () => {
    const { custom_theme: _, ...loaded } = { ...defaultConfig(), page_hotkeys: { "page-old": "Ctrl+Shift+1" } };
    const core = await renderOnboarding(loaded);
    click("Skip");
    fireEvent.click(screen.getByRole("checkbox", { name: "Shift" }));
    fireEvent.change(screen.getByRole("combobox", { name: "Key" }), { target: { value: "K" } });
    expect(document.querySelector(".hotkey-preview")?.textContent).toBe("Ctrl + Shift + K");
    click("Nord");
    expect(document.documentElement.getAttribute("data-theme")).toBe("nord");
    expect(screen.getByText("You can add pages from the Library later")).toBeInTheDocument();
    click("Start Blank");
    await settle();
    expect(saved(core)).toEqual([
      {
        ...loaded,
        hotkey: "Ctrl+Shift+K",
        theme: "nord",
        pages: [],
        added_library_pages: [],
        personas_selected: [],
        onboarding_completed: true,
      },
    ]);
    expect(core.callsOf("update_hotkey")).toEqual([{ hotkey: "Ctrl+Shift+K" }]);
    click("Done");
    await settle();
    expect(core.callsOf("complete_onboarding")).toHaveLength(1);
  });

  it("with roles skipped, writes the roles and no pages; an invalid hotkey disables finishing", async () => {
    const core = await renderOnboarding({ ...defaultConfig(), hotkey: "shift+alt+k", page_hotkeys: { x: "Alt+1" } });
    click(/Photographer/);
    click("Skip");
    expect(screen.getByText("Customize your setup")).toBeInTheDocument();
    expect(screen.getAllByRole("checkbox", { checked: false }).length).toBeGreaterThanOrEqual(5);
    expect(screen.getByRole("checkbox", { name: "Shift" })).toBeChecked();
    expect(screen.getByRole("checkbox", { name: "Alt" })).toBeChecked();
    expect(screen.getByRole("combobox", { name: "Key" })).toHaveValue("k");

    fireEvent.change(screen.getByRole("combobox", { name: "Key" }), { target: { value: "" } });
    expect(screen.getByRole("button", { name: "Get Started (0 pages)" })).toBeDisabled();
    expect(document.querySelector(".hotkey-preview")).toBeNull();
    fireEvent.change(screen.getByRole("combobox", { name: "Key" }), { target: { value: "k" } });

    click("Get Started (0 pages)");
    await settle();
    const [written] = saved(core);
    expect(written).toMatchObject({ hotkey: "Shift+Alt+k", pages: [], page_hotkeys: {}, personas_selected: ["photographer"] });
  });
});

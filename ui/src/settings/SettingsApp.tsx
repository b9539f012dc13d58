// The settings window's root: keeps the window's copy of the configuration (useCoreConfig), writes every change
// back through the save pipeline (savePipeline.ts), follows changes made elsewhere and frames the six tabs.
//
// Tabs keep their unsaved entries in their own components: a tab once visited stays mounted (hidden) for the
// page's lifetime, so switching tabs loses nothing (KeptTab). Only Insights is mounted while it is shown, as it
// fetches its figures anew each time.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ComponentType } from "react";
import { listen, onBeforeExit } from "../shared/bridge";
import { saveConfig } from "../shared/commands";
import { ConfigNotice } from "../shared/ConfigNotice";
import { ReloadNotice } from "../shared/ReloadNotice";
import type { AppConfig } from "../shared/model";
import { applyTheme } from "../shared/themes";
import { useCoreConfig } from "../shared/useCoreConfig";
import { SettingsContext, type SettingsApi, type TabId } from "./settingsApi";
import { ExchangeLayer, openImportLink } from "./exchange";
import { SavePipeline } from "./savePipeline";
import { Toast, useToast } from "./Toast";
import { PagesTab } from "./tabs/PagesTab";
import { ThemesTab } from "./tabs/ThemesTab";
import { HotkeyTab } from "./tabs/HotkeyTab";
import { GeneralTab } from "./tabs/GeneralTab";
import { InsightsTab } from "./tabs/InsightsTab";

export { autosaveDelayMs } from "./savePipeline";

const tabs: readonly { id: TabId; label: string }[] = [
  { id: "pages", label: "Pages" },
  { id: "library", label: "Library" },
  { id: "themes", label: "Themes" },
  { id: "hotkey", label: "Hotkey" },
  { id: "general", label: "General" },
  { id: "insights", label: "Insights" },
];

// Tabs that manage their own scrolling areas.
const noScrollTabs: ReadonlySet<TabId> = new Set<TabId>(["pages", "library"]);

function tabBody(id: TabId, LibraryTab: ComponentType | null) {
  switch (id) {
    case "pages":
      return <PagesTab />;
    case "library":
      return LibraryTab && <LibraryTab />;
    case "themes":
      return <ThemesTab />;
    case "hotkey":
      return <HotkeyTab />;
    case "general":
      return <GeneralTab />;
    case "insights":
      return null;
  }
}

// A visited tab, mounted for good. While hidden it keeps the operations it last saw, so an edit in another
// tab does not draw it again; it takes the current ones once more as it is hidden (to hear of the switch)
// and whenever it is shown. The operations read the newest copy themselves, so nothing it runs meanwhile
// works on an old configuration.
function KeptTab({ id, api, active, library }: { id: TabId; api: SettingsApi; active: boolean; library: ComponentType | null }) {
  const seen = useRef(api);
  const wasActive = useRef(active);
  if (active || wasActive.current) seen.current = api;
  wasActive.current = active;
  const body = useMemo(() => tabBody(id, library), [id, library]);
  return (
    <SettingsContext.Provider value={seen.current}>
      <div className={noScrollTabs.has(id) ? `tab-content tab-content-${id}` : "tab-content"} hidden={!active}>
        {body}
      </div>
    </SettingsContext.Provider>
  );
}

function firstPageId(config: AppConfig): string | null {
  return config.pages[0]?.id ?? null;
}

/**
 * `firstConfig`: the core's answer to get_config when the page asked for it before rendering (main.tsx);
 * `earlyLinks`: takes the import links that came before the window listened, and stops holding them.
 */
export function SettingsApp({ firstConfig, earlyLinks }: { firstConfig?: AppConfig; earlyLinks?: () => string[] } = {}) {
  const [tab, setTab] = useState<TabId>("pages");
  const [visited, setVisited] = useState<ReadonlySet<TabId>>(() => new Set<TabId>(["pages"]));
  const [saving, setSaving] = useState(false);
  const [selectedPageId, setSelectedPageId] = useState<string | null>(null);
  const { toast, showToast, hideToast } = useToast();
  // The built-in library's pages are a tenth of a megabyte of script of their own: loaded when its tab is
  // first shown, not with the window.
  const [libraryTab, setLibraryTab] = useState<ComponentType | null>(null);
  const wantsLibrary = visited.has("library");
  useEffect(() => {
    if (!wantsLibrary || libraryTab) return;
    let alive = true;
    void import("./tabs/LibraryTab").then((m) => {
      if (alive) setLibraryTab(() => m.LibraryTab);
    });
    return () => {
      alive = false;
    };
  }, [wantsLibrary, libraryTab]);

  // Mutable cells that handlers registered once read; every writer updates them with the displayed state.
  const selectedRef = useRef<string | null>(null);
  const apiRef = useRef<SettingsApi | null>(null);
  const linksBeforeLoad = useRef<string[]>([]);
  // The tabs share one scrolling content area: each tab gets back its own place in it (its top at first),
  // rather than opening where the last tab was left.
  const contentRef = useRef<HTMLElement | null>(null);
  const scrollOfTab = useRef(new Map<TabId, number>());
  const shownTab = useRef(tab);
  shownTab.current = tab;

  const selectPage = useCallback((id: string | null) => {
    selectedRef.current = id;
    setSelectedPageId(id);
  }, []);

  const switchTab = useCallback((id: TabId) => {
    setTab(id);
    setVisited((seen) => (seen.has(id) ? seen : new Set(seen).add(id)));
  }, []);

  const saver = useRef<SavePipeline | null>(null);
  const { config, current, replace } = useCoreConfig({
    first: firstConfig,
    // The pipeline is made below, before any answer of the core can come.
    writeBack: (loaded) => pipeline.writeBack(loaded),
    // A failed get_config leaves the window on "Loading...".
    loadFailed: (error) => console.error("Failed to load the configuration:", error),
    loaded: (loaded) => selectPage(firstPageId(loaded)),
    follow: {
      admit: (payload) => pipeline.admits(payload),
      taken: (next) => {
        const selected = selectedRef.current;
        if (selected !== null && !next.pages.some((p) => p.id === selected)) selectPage(firstPageId(next));
      },
    },
  });
  saver.current ??= new SavePipeline({
    write: saveConfig,
    copy: current,
    replaceCopy: replace,
    busy: setSaving,
    failed: (error) => showToast("Your changes were not saved", "error", String(error)),
  });
  const pipeline = saver.current;
  const scheduleSave = useCallback((next: AppConfig) => pipeline.schedule(next), [pipeline]);
  const saveNow = useCallback((next: AppConfig) => pipeline.saveNow(next), [pipeline]);

  useEffect(() => {
    const openLink = (url: string) => {
      if (apiRef.current) openImportLink(apiRef.current, url);
      else linksBeforeLoad.current.push(url);
    };
    const unlistenLinks = listen<string>("deep-link-open", (url) => {
      if (typeof url === "string") openLink(url);
    });
    for (const url of earlyLinks?.() ?? []) openLink(url);
    // An edit made in the last 300 ms is written at once when the page goes away.
    const flush = () => void pipeline.flush();
    window.addEventListener("pagehide", flush);
    // Before the program ends (Quit, a restart), the pending edit is written and the writes on their way are
    // answered; the core waits for them, up to a short deadline.
    const unlistenExit = onBeforeExit(() => pipeline.beforeExit());
    return () => {
      unlistenExit();
      unlistenLinks();
      window.removeEventListener("pagehide", flush);
      flush();
    };
  }, [pipeline, earlyLinks]);

  useLayoutEffect(() => {
    if (contentRef.current) contentRef.current.scrollTop = scrollOfTab.current.get(tab) ?? 0;
  }, [tab]);

  const theme = config?.theme;
  const savedThemes = config?.saved_themes;
  // Before the first frame of the content: drawn first in the default theme, every control would then fade
  // into the user's colours over their transitions.
  useLayoutEffect(() => {
    if (theme !== undefined) applyTheme(theme, savedThemes);
  }, [theme, savedThemes]);

  const api = useMemo<SettingsApi | null>(() => {
    if (!config) return null;
    return {
      // Read through the cell, so an operation that finishes after an await still starts from the newest copy.
      get config() {
        return current() ?? config;
      },
      scheduleSave,
      saveNow,
      showToast,
      selectedPageId,
      selectPage,
      switchTab,
      activeTab: tab,
    };
  }, [config, current, selectedPageId, tab, scheduleSave, saveNow, showToast, selectPage, switchTab]);
  apiRef.current = api;

  // Links that arrived while the configuration was loading are opened once it is there.
  useEffect(() => {
    if (!api || linksBeforeLoad.current.length === 0) return;
    const links = linksBeforeLoad.current;
    linksBeforeLoad.current = [];
    for (const url of links) openImportLink(api, url);
  }, [api]);

  // The shell maps a window whose page it made at the window's show once this mark is there: its first frame
  // is then the content.
  const ready = api !== null;
  useLayoutEffect(() => {
    if (ready) document.documentElement.setAttribute("data-content-ready", "");
  }, [ready]);

  if (!api) return <div className="settings-loading">Loading...</div>;

  return (
    <SettingsContext.Provider value={api}>
      <div className="settings-container">
        <header className="settings-header">
          <h1>Settings</h1>
          {saving && (
            <span className="saving-indicator">
              <span className="saving-dot" aria-hidden="true" />
              Saving...
            </span>
          )}
        </header>
        <ConfigNotice />
        <ReloadNotice />
        <nav className="settings-tabs" role="tablist">
          {tabs.map((t) => (
            <button
              key={t.id}
              type="button"
              role="tab"
              aria-selected={t.id === tab}
              className={t.id === tab ? "settings-tab active" : "settings-tab"}
              onClick={() => switchTab(t.id)}
            >
              {t.label}
            </button>
          ))}
        </nav>
        <main
          ref={contentRef}
          className={noScrollTabs.has(tab) ? "settings-content settings-content-no-scroll" : "settings-content"}
          onScroll={(e) => scrollOfTab.current.set(shownTab.current, e.currentTarget.scrollTop)}
        >
          {tabs
            .filter((t) => t.id !== "insights" && visited.has(t.id))
            .map((t) => (
              <KeptTab key={t.id} id={t.id} api={api} active={t.id === tab} library={t.id === "library" ? libraryTab : null} />
            ))}
          {tab === "insights" && (
            <div className="tab-content">
              <InsightsTab config={api.config} saveConfig={scheduleSave} />
            </div>
          )}
        </main>
        <ExchangeLayer />
        {toast && <Toast toast={toast} onClose={hideToast} />}
      </div>
    </SettingsContext.Provider>
  );
}

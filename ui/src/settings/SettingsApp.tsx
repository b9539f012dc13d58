// The settings window's root: loads the configuration, keeps the window's copy, writes every change back
// (300 ms after the last edit, or at once for changes the core must hold before update_hotkey), follows
// changes made elsewhere and frames the six tabs.
//
// Tabs keep their unsaved entries in their own components: a tab once visited stays mounted (hidden) for the
// page's lifetime, so switching tabs loses nothing (KeptTab). Only Insights is mounted while it is shown, as it
// fetches its figures anew each time.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { invoke, listen, onBeforeExit } from "../shared/bridge";
import { keepUnchanged } from "../shared/keepUnchanged";
import { migrateConfig } from "../shared/migrate";
import type { AppConfig } from "../shared/model";
import { applyTheme } from "../shared/themes";
import { SettingsContext, type SettingsApi, type TabId, type ToastType } from "./settingsApi";
import { ExchangeLayer, openImportLink } from "./exchange";
import { forgetWrite, matchEcho, noteWrite } from "./ownWrites";
import { Toast, type ToastState } from "./Toast";
import { PagesTab } from "./tabs/PagesTab";
import { LibraryTab } from "./tabs/LibraryTab";
import { ThemesTab } from "./tabs/ThemesTab";
import { HotkeyTab } from "./tabs/HotkeyTab";
import { GeneralTab } from "./tabs/GeneralTab";
import { InsightsTab } from "./tabs/InsightsTab";

export const autosaveDelayMs = 300;
export const toastDurationMs = 4000;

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

function tabBody(id: TabId) {
  switch (id) {
    case "pages":
      return <PagesTab />;
    case "library":
      return <LibraryTab />;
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
function KeptTab({ id, api, active }: { id: TabId; api: SettingsApi; active: boolean }) {
  const seen = useRef(api);
  const wasActive = useRef(active);
  if (active || wasActive.current) seen.current = api;
  wasActive.current = active;
  const body = useMemo(() => tabBody(id), [id]);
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

export function SettingsApp() {
  const [config, setConfig] = useState<AppConfig | null>(null);
  const [tab, setTab] = useState<TabId>("pages");
  const [visited, setVisited] = useState<ReadonlySet<TabId>>(() => new Set<TabId>(["pages"]));
  const [saving, setSaving] = useState(false);
  const [toast, setToast] = useState<ToastState | null>(null);
  const [selectedPageId, setSelectedPageId] = useState<string | null>(null);

  // Mutable cells that handlers registered once read; every writer updates them with the displayed state.
  const configRef = useRef<AppConfig | null>(null);
  const selectedRef = useRef<string | null>(null);
  const pendingRef = useRef<AppConfig | null>(null);
  const showToastRef = useRef<SettingsApi["showToast"]>(() => {});
  // Writes whose echo has not come back yet, oldest first.
  const outstandingRef = useRef<AppConfig[]>([]);
  const writesSent = useRef(0);
  // Writes the core has not answered yet.
  const inFlightRef = useRef(new Set<Promise<unknown>>());
  const timerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const toastTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const apiRef = useRef<SettingsApi | null>(null);
  const linksBeforeLoad = useRef<string[]>([]);
  // The tabs share one scrolling content area: each tab gets back its own place in it (its top at first),
  // rather than opening where the last tab was left.
  const contentRef = useRef<HTMLElement | null>(null);
  const scrollOfTab = useRef(new Map<TabId, number>());
  const shownTab = useRef(tab);
  shownTab.current = tab;

  const replaceCopy = useCallback((next: AppConfig) => {
    configRef.current = next;
    setConfig(next);
  }, []);

  const selectPage = useCallback((id: string | null) => {
    selectedRef.current = id;
    setSelectedPageId(id);
  }, []);

  const switchTab = useCallback((id: TabId) => {
    setTab(id);
    setVisited((seen) => (seen.has(id) ? seen : new Set(seen).add(id)));
  }, []);

  // A write the core refused or could not make is shown, and the edit waits again for the next write
  // (a later edit, an immediate write, or the flush when the page goes away), unless a newer write that
  // holds it has gone out meanwhile.
  const saveFailed = useCallback((written: AppConfig, sent: number, error: unknown) => {
    console.error("Failed to save:", error);
    forgetWrite(outstandingRef.current, written);
    if (sent === writesSent.current && pendingRef.current === null) pendingRef.current = configRef.current ?? written;
    // Defined below; read through a cell, as the toast's operations are made once.
    showToastRef.current("Your changes were not saved", "error", String(error));
  }, []);

  const persistConfig = useCallback(
    async (next: AppConfig) => {
      setSaving(true);
      const sent = (writesSent.current += 1);
      noteWrite(outstandingRef.current, next);
      const call = invoke<void>("save_config_cmd", { config: next });
      inFlightRef.current.add(call);
      try {
        await call;
      } catch (error) {
        saveFailed(next, sent, error);
      } finally {
        inFlightRef.current.delete(call);
      }
      setSaving(false);
    },
    [saveFailed],
  );

  const cancelTimer = () => {
    if (timerRef.current !== null) clearTimeout(timerRef.current);
    timerRef.current = null;
  };

  const scheduleSave = useCallback(
    (next: AppConfig) => {
      replaceCopy(next);
      pendingRef.current = next;
      cancelTimer();
      timerRef.current = setTimeout(() => {
        timerRef.current = null;
        const pending = pendingRef.current;
        pendingRef.current = null;
        if (pending) void persistConfig(pending);
      }, autosaveDelayMs);
    },
    [persistConfig, replaceCopy],
  );

  const saveNow = useCallback(
    async (next: AppConfig) => {
      replaceCopy(next);
      // The copy already holds any scheduled edit, so cancelling its write loses nothing.
      pendingRef.current = null;
      cancelTimer();
      await persistConfig(next);
    },
    [persistConfig, replaceCopy],
  );

  const hideToast = useCallback(() => {
    if (toastTimerRef.current !== null) clearTimeout(toastTimerRef.current);
    toastTimerRef.current = null;
    setToast(null);
  }, []);

  const showToast = useCallback((message: string, type: ToastType, detail?: string) => {
    if (toastTimerRef.current !== null) clearTimeout(toastTimerRef.current);
    // A fresh object each time, so a repeated message restarts its animation too.
    setToast({ message, type, detail });
    toastTimerRef.current = setTimeout(() => {
      toastTimerRef.current = null;
      setToast(null);
    }, toastDurationMs);
  }, []);
  showToastRef.current = showToast;

  // An edit made in the last 300 ms is written at once when the page goes away.
  const flushPending = useCallback(() => {
    cancelTimer();
    const pending = pendingRef.current;
    pendingRef.current = null;
    return pending ? invoke<void>("save_config_cmd", { config: pending }).catch(() => {}) : Promise.resolve();
  }, []);

  useEffect(() => {
    let alive = true;
    const loadSettings = async () => {
      const raw = await invoke<AppConfig>("get_config");
      if (!alive) return;
      const { config: loaded, migrated } = migrateConfig(raw);
      replaceCopy(loaded);
      selectPage(firstPageId(loaded));
      if (migrated) {
        const sent = (writesSent.current += 1);
        noteWrite(outstandingRef.current, loaded);
        try {
          await invoke<void>("save_config_cmd", { config: loaded });
        } catch (error) {
          saveFailed(loaded, sent, error);
        }
      }
    };
    // A failed get_config leaves the window on "Loading...".
    loadSettings().catch((error) => console.error("Failed to load the configuration:", error));

    const unlistenConfig = listen<AppConfig>("config-changed", (payload) => {
      // The window's own newer edit wins; it is written when its timer fires.
      if (pendingRef.current !== null || !payload) return;
      const echo = matchEcho(outstandingRef.current, payload);
      // A newer write is on its way, and the copy holds it already.
      if (echo.kind === "older") return;
      // The copy is what was written: nothing to draw again.
      if (echo.kind === "newest" && echo.written === configRef.current) return;
      // What did not change keeps its objects: the tabs draw less again, and the next write reuses their text.
      const next = keepUnchanged(configRef.current, migrateConfig(payload).config);
      replaceCopy(next);
      const selected = selectedRef.current;
      if (selected !== null && !next.pages.some((p) => p.id === selected)) selectPage(firstPageId(next));
    });
    const unlistenLinks = listen<string>("deep-link-open", (url) => {
      if (typeof url !== "string") return;
      if (apiRef.current) openImportLink(apiRef.current, url);
      else linksBeforeLoad.current.push(url);
    });
    window.addEventListener("pagehide", flushPending);
    // Before the program ends (Quit, a restart), the pending edit is written and the writes on their way are
    // answered; the core waits for them, up to a short deadline.
    const unlistenExit = onBeforeExit(() => Promise.allSettled([...inFlightRef.current, flushPending()]));
    return () => {
      unlistenExit();
      alive = false;
      unlistenConfig();
      unlistenLinks();
      window.removeEventListener("pagehide", flushPending);
      flushPending();
      if (toastTimerRef.current !== null) clearTimeout(toastTimerRef.current);
    };
  }, [flushPending, replaceCopy, saveFailed, selectPage]);

  useLayoutEffect(() => {
    if (contentRef.current) contentRef.current.scrollTop = scrollOfTab.current.get(tab) ?? 0;
  }, [tab]);

  const theme = config?.theme;
  const savedThemes = config?.saved_themes;
  useEffect(() => {
    if (theme !== undefined) applyTheme(theme, savedThemes);
  }, [theme, savedThemes]);

  const api = useMemo<SettingsApi | null>(() => {
    if (!config) return null;
    return {
      // Read through the cell, so an operation that finishes after an await still starts from the newest copy.
      get config() {
        return configRef.current ?? config;
      },
      scheduleSave,
      saveNow,
      showToast,
      selectedPageId,
      selectPage,
      switchTab,
      activeTab: tab,
    };
  }, [config, selectedPageId, tab, scheduleSave, saveNow, showToast, selectPage, switchTab]);
  apiRef.current = api;

  // Links that arrived while the configuration was loading are opened once it is there.
  useEffect(() => {
    if (!api || linksBeforeLoad.current.length === 0) return;
    const links = linksBeforeLoad.current;
    linksBeforeLoad.current = [];
    for (const url of links) openImportLink(api, url);
  }, [api]);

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
              <KeptTab key={t.id} id={t.id} api={api} active={t.id === tab} />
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

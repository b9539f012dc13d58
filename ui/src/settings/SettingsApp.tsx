// The settings window's root: loads the configuration, keeps the window's copy and writes every change back.
import { useEffect, useMemo, useState } from "react";
import { invoke } from "../shared/bridge";
import { migrateConfig } from "../shared/migrate";
import type { AppConfig } from "../shared/model";
import { SettingsContext, type SettingsApi, type TabId } from "./settingsApi";
import { ExchangeLayer } from "./exchange";
import { LibraryTab } from "./tabs/LibraryTab";
import { ThemesTab } from "./tabs/ThemesTab";
import { HotkeyTab } from "./tabs/HotkeyTab";
import { GeneralTab } from "./tabs/GeneralTab";
import { InsightsTab } from "./tabs/InsightsTab";

export function SettingsApp() {
  const [config, setConfig] = useState<AppConfig | null>(null);
  const [tab, setTab] = useState<TabId>("pages");
  const [selectedPageId, setSelectedPageId] = useState<string | null>(null);

  useEffect(() => {
    invoke<AppConfig>("get_config").then((raw) => setConfig(migrateConfig(raw).config));
  }, []);

  const api = useMemo<SettingsApi | null>(() => {
    if (!config) return null;
    const persist = (next: AppConfig) => invoke<void>("save_config_cmd", { config: next }).catch(() => {});
    return {
      config,
      scheduleSave: (next) => {
        setConfig(next);
        void persist(next);
      },
      saveNow: async (next) => {
        setConfig(next);
        await persist(next);
      },
      showToast: () => {},
      selectedPageId,
      selectPage: setSelectedPageId,
      switchTab: setTab,
    };
  }, [config, selectedPageId]);

  if (!api) return <div className="settings-loading">Loading...</div>;
  return (
    <SettingsContext.Provider value={api}>
      <div className="settings-container">
        <div className="settings-content">
          {tab === "library" && <LibraryTab />}
          {tab === "themes" && <ThemesTab />}
          {tab === "hotkey" && <HotkeyTab />}
          {tab === "general" && <GeneralTab />}
          {tab === "insights" && <InsightsTab config={api.config} saveConfig={api.scheduleSave} />}
        </div>
        <ExchangeLayer />
      </div>
    </SettingsContext.Provider>
  );
}

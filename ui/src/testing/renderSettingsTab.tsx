// Renders one settings tab inside a minimal stand-in for the settings window's root: it holds the copy,
// records every scheduleSave and writes saveNow through the fake core, as the real root does.
import { act, render } from "@testing-library/react";
import { useMemo, useState, type ReactElement } from "react";
import { invoke } from "../shared/bridge";
import type { AppConfig } from "../shared/model";
import { SettingsContext, type SettingsApi } from "../settings/settingsApi";
import { installFakeCore, type FakeCore } from "./fakeCore";

export interface TabUnderTest {
  core: FakeCore;
  container: HTMLElement;
  /** The window's copy as it stands now. */
  config(): AppConfig;
  /** Every configuration handed to scheduleSave, in order. */
  scheduled: AppConfig[];
  /** Replaces the copy as a "config-changed" from elsewhere would. */
  replaceConfig(next: AppConfig): Promise<void>;
}

export function renderSettingsTab(tab: ReactElement, config: AppConfig): TabUnderTest {
  const core = installFakeCore(window, config);
  const scheduled: AppConfig[] = [];
  let current = config;
  let setOutside: (c: AppConfig) => void = () => {};

  function Root() {
    const [copy, setCopy] = useState(config);
    current = copy;
    setOutside = setCopy;
    const api = useMemo<SettingsApi>(
      () => ({
        config: copy,
        scheduleSave: (next) => {
          scheduled.push(next);
          current = next;
          setCopy(next);
        },
        saveNow: async (next) => {
          current = next;
          setCopy(next);
          await invoke("save_config_cmd", { config: next }).catch(() => {});
        },
        showToast: () => {},
        selectedPageId: null,
        selectPage: () => {},
        switchTab: () => {},
        activeTab: "themes",
      }),
      [copy],
    );
    return <SettingsContext.Provider value={api}>{tab}</SettingsContext.Provider>;
  }

  const { container } = render(<Root />);
  return {
    core,
    container,
    config: () => current,
    scheduled,
    replaceConfig: async (next) => {
      await act(async () => setOutside(next));
    },
  };
}

/** Lets pending bridge answers and the effects they cause run. */
export async function settleTab(): Promise<void> {
  for (let i = 0; i < 8; i++) await act(async () => await Promise.resolve());
}

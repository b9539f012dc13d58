// The weekly anonymous usage report: a summary of the configuration (never the usage log, never snippet content
// or names) posted to the build's report address about once a week, unless switched off. The overlay page hosts
// its schedule with useUsageReport.
import { useEffect } from "react";
import { saveConfig } from "../shared/commands";
import { appVersion, type AppConfig } from "../shared/model";
import { servers } from "../shared/servers";

export const reportInterval = 604_800_000;
const firstDelay = 5_000;
const laterDelay = 60_000;

export function isReportDue(lastPingDate: string | null | undefined, now: number = Date.now()): boolean {
  if (!lastPingDate) return true;
  const start = Date.parse(lastPingDate);
  return Number.isNaN(start) || now - start >= reportInterval;
}

export function reportDelay(lastPingDate: string | null | undefined): number {
  return lastPingDate ? laterDelay : firstDelay;
}

export function reportOs(userAgent: string = navigator.userAgent): string {
  const ua = userAgent.toLowerCase();
  if (ua.includes("win")) return "windows";
  if (ua.includes("mac")) return "macos";
  if (ua.includes("linux")) return "linux";
  return "unknown";
}

export function buildUsageReport(config: AppConfig, reportDate: string) {
  const contentTypes: Record<string, number> = {};
  const gridSizes: Record<string, number> = {};
  let snippetCount = 0;
  for (const page of config.pages) {
    gridSizes[String(page.cell_budget)] = (gridSizes[String(page.cell_budget)] ?? 0) + 1;
    for (const s of page.snippets) {
      const type = s.content_type || "text";
      contentTypes[type] = (contentTypes[type] ?? 0) + 1;
      snippetCount++;
    }
  }
  return {
    install_id: config.install_id || "unknown",
    install_date: config.install_date || reportDate,
    version: appVersion,
    os: reportOs(),
    locale: navigator.language || "unknown",
    timezone: Intl.DateTimeFormat().resolvedOptions().timeZone || "unknown",
    screen: `${window.screen.width}x${window.screen.height}`,
    page_count: config.pages.length,
    snippet_count: snippetCount,
    content_types: contentTypes,
    grid_sizes: gridSizes,
    theme: config.theme,
    custom_theme_count: config.saved_themes?.length ?? 0,
    onboarding_completed: config.onboarding_completed ?? false,
    personas_selected: config.personas_selected ?? [],
  };
}

let underWay = false;

/** Sends one report of `config`; when it is accepted, writes its date into the configuration as it stands then
 * (`current`), so edits made meanwhile elsewhere survive. */
export async function sendUsageReport(config: AppConfig, current: () => AppConfig | null): Promise<void> {
  const address = servers().reportAddress;
  // A build that names no report address sends nothing.
  if (!address || config.analytics_enabled === false || underWay) return;
  underWay = true;
  const reportDate = new Date().toISOString().slice(0, 10);
  let accepted = false;
  try {
    const answer = await fetch(address, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(buildUsageReport(config, reportDate)),
    });
    accepted = answer.ok;
  } catch {
    // Silent: no notice, no retry until the configuration changes.
  } finally {
    underWay = false;
  }
  if (!accepted) return;
  const now = current() ?? config;
  const next: AppConfig = { ...now, last_ping_date: reportDate, install_date: now.install_date || reportDate };
  await saveConfig(next).catch(() => undefined);
}

/** The schedule: each new configuration copy cancels a pending report and, when one is due, starts its timer. */
export function useUsageReport(config: AppConfig | null, current: () => AppConfig | null): void {
  useEffect(() => {
    if (!config || !isReportDue(config.last_ping_date)) return;
    const timer = setTimeout(() => void sendUsageReport(config, current), reportDelay(config.last_ping_date));
    return () => clearTimeout(timer);
  }, [config]); // eslint-disable-line react-hooks/exhaustive-deps -- `current` reads the mutable copy; only a new copy reschedules
}

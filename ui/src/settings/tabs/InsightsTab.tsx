// The Insights tab: usage figures from get_usage_stats, named from the window's configuration, refreshed 200 ms
// after the last "usage-recorded".
import { useEffect, useMemo, useRef, useState } from "react";
import { listen } from "../../shared/bridge";
import { clearUsageHistory, getUsageStats } from "../../shared/commands";
import { cssColorOr } from "../../shared/cssColor";
import type { AppConfig, Page, Snippet } from "../../shared/model";
import { daysUsing, heatLevel, heatmapDays, snippetLabel, topEntries, type UsageStats } from "./insights";
import "./insights.css";

export interface InsightsTabProps {
  config: AppConfig;
  saveConfig(next: AppConfig): void;
}

const plural = (n: number, word: string) => (n === 1 ? word : `${word}s`);

export function UsageTrackingToggle({ config, saveConfig }: InsightsTabProps) {
  return (
    <label className="toggle-label">
      <input
        type="checkbox"
        checked={config.usage_tracking_enabled !== false}
        onChange={(e) => saveConfig({ ...config, usage_tracking_enabled: e.target.checked })}
      />
      <span className="toggle-slider" />
      <span className="toggle-text">Track snippets used</span>
    </label>
  );
}

function useUsageStats() {
  const [stats, setStats] = useState<UsageStats | null>(null);
  const [loading, setLoading] = useState(true);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    let live = true;
    getUsageStats()
      .then((s) => live && setStats(s))
      .catch((error) => console.error("Failed to load insights:", error))
      .finally(() => live && setLoading(false));
    const unlisten = listen("usage-recorded", () => {
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        timer.current = null;
        getUsageStats().then((s) => live && setStats(s), () => {});
      }, 200);
    });
    return () => {
      live = false;
      if (timer.current) clearTimeout(timer.current);
      unlisten();
    };
  }, []);
  const reload = () => getUsageStats().then(setStats, (e) => console.error("Failed to load insights:", e));
  return { stats, loading, reload };
}

export function InsightsTab({ config, saveConfig }: InsightsTabProps) {
  const { stats, loading, reload } = useUsageStats();
  const [confirmingClear, setConfirmingClear] = useState(false);

  // Snippet ids to their snippet and page (the last page in order wins), for the names shown.
  const owners = useMemo(() => {
    const m = new Map<string, { snippet: Snippet; page: Page }>();
    for (const page of config.pages) for (const snippet of page.snippets) m.set(snippet.id, { snippet, page });
    return m;
  }, [config.pages]);
  const heat = useMemo(() => (stats ? heatmapDays(stats.uses_per_day) : []), [stats]);

  if (loading || !stats) return <div className="insights-loading">Loading…</div>;

  const snippetCount = config.pages.reduce((n, p) => n + p.snippets.length, 0);
  const days = daysUsing(stats.first_use_date);
  const topSnippets = topEntries(stats.uses_per_snippet, 10);
  const topPages = topEntries(stats.uses_per_page, 8);
  const dayMax = Math.max(0, ...Object.values(stats.uses_per_day));
  const noHistory = stats.total_uses === 0;
  const streak = stats.current_streak;

  const clear = async () => {
    try {
      await clearUsageHistory();
    } catch (error) {
      console.error("Failed to clear history:", error);
    }
    setConfirmingClear(false);
    await reload();
  };

  const width = (count: number, first: number) => `${first > 0 ? (count / first) * 100 : 0}%`;

  return (
    <div className="insights">
      <div className="insights-header">
        <div className="insights-title">
          <span className="insights-subtitle">How you use Kestrova — 100% local, never shared.</span>
        </div>
        <div className="insights-toolbar">
          {confirmingClear ? (
            <div className="insights-clear-confirm">
              <span>Clear all usage history?</span>
              <button className="insights-clear-yes" onClick={() => void clear()}>Clear</button>
              <button className="insights-clear-no" onClick={() => setConfirmingClear(false)}>Cancel</button>
            </div>
          ) : (
            <button className="insights-clear-btn" disabled={noHistory} onClick={() => setConfirmingClear(true)}>
              Clear history
            </button>
          )}
        </div>
      </div>

      <div className="insights-stats-row">
        {(
          [
            [snippetCount, "snippets"],
            [config.pages.length, "pages"],
            [stats.total_uses, "snippets used"],
            [days, `${plural(days, "day")} using Kestrova`],
          ] as const
        ).map(([value, label]) => (
          <div className="insights-stat-card" key={label}>
            <div className="insights-stat-value">{value}</div>
            <div className="insights-stat-label">{label}</div>
          </div>
        ))}
      </div>

      <div className="insights-grid">
        <section className="insights-card insights-streak">
          <h3>Streak</h3>
          <div className="insights-streak-number">{streak}</div>
          <div className="insights-streak-unit">{plural(streak, "day")}</div>
          <div className="insights-streak-msg">
            {streak === 0
              ? "Use a snippet today to start a streak."
              : streak === 1
                ? "You’re on the board — keep it going!"
                : `You’ve used Kestrova ${streak} days in a row.`}
          </div>
          <div className="insights-streak-sub">
            {stats.active_days} active {plural(stats.active_days, "day")} total
          </div>
        </section>

        <section className="insights-card insights-top-snippets">
          <h3>Most-used snippets</h3>
          {topSnippets.length === 0 ? (
            <div className="insights-empty">No snippet usage recorded yet.</div>
          ) : (
            <ol className="insights-rank-list">
              {topSnippets.map(([id, count], i) => {
                const owner = owners.get(id);
                return (
                  <li className="insights-rank-row" key={id}>
                    <span className="insights-rank-num">{i + 1}</span>
                    <div className="insights-rank-main">
                      <span className={owner ? "insights-rank-name" : "insights-rank-name insights-deleted"}>
                        {owner ? snippetLabel(owner.snippet.name, owner.snippet.content) : "Deleted snippet"}
                      </span>
                      <span className="insights-rank-page">{owner ? owner.page.name : "—"}</span>
                      <div className="insights-rank-bar-track">
                        <div className="insights-rank-bar-fill" style={{ width: width(count, topSnippets[0][1]) }} />
                      </div>
                    </div>
                    <span className="insights-rank-count">{count}</span>
                  </li>
                );
              })}
            </ol>
          )}
        </section>

        <section className="insights-card insights-heatmap-card">
          <h3>Activity — last 90 days</h3>
          {noHistory ? (
            <div className="insights-empty">Your activity will appear here as you use snippets.</div>
          ) : (
            <>
              <div className="insights-heatmap">
                {heat.map((cell, i) =>
                  cell.placeholder ? (
                    <div key={i} className="insights-heat-cell insights-heat-empty" />
                  ) : (
                    <div
                      key={i}
                      className={`insights-heat-cell insights-heat-l${heatLevel(cell.count, dayMax)}`}
                      title={`${cell.date}: ${cell.count} ${plural(cell.count, "use")}`}
                    />
                  ),
                )}
              </div>
              <div className="insights-heat-legend">
                <span>Less</span>
                {[0, 1, 2, 3, 4].map((l) => (
                  <div key={l} className={`insights-heat-cell insights-heat-l${l}`} />
                ))}
                <span>More</span>
              </div>
            </>
          )}
        </section>

        <section className="insights-card insights-top-pages">
          <h3>Most-used pages</h3>
          {topPages.length === 0 ? (
            <div className="insights-empty">No page usage recorded yet.</div>
          ) : (
            <div className="insights-bar-list">
              {topPages.map(([id, count]) => {
                const page = config.pages.find((p) => p.id === id);
                const label = page ? (page.emoji ? `${page.emoji} ${page.name}` : page.name) : "Deleted page";
                return (
                  <div className="insights-bar-row" key={id}>
                    <span className="insights-bar-label">{label}</span>
                    <div className="insights-bar-track">
                      <div
                        className="insights-bar-fill"
                        style={{ width: width(count, topPages[0][1]), background: cssColorOr(page?.color, "var(--accent)") }}
                      />
                    </div>
                    <span className="insights-bar-count">{count}</span>
                  </div>
                );
              })}
            </div>
          )}
        </section>
      </div>

      <div className="insights-tracking">
        <UsageTrackingToggle config={config} saveConfig={saveConfig} />
        <p className="tab-note">When off, Kestrova stops recording snippet usage. Existing history stays until you clear it.</p>
      </div>
    </div>
  );
}

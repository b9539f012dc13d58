// The Insights tab: usage figures from get_usage_stats.
import type { AppConfig } from "../../shared/model";

export interface InsightsTabProps {
  config: AppConfig;
  saveConfig(next: AppConfig): void;
}

export function InsightsTab(_props: InsightsTabProps) {
  return <div className="tab-slot" />;
}

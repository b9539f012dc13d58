import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../shared/fonts";
import "../shared/base.css";
import "./settings.css";
import "./pages/pages.css";
import "./grid/gridEditor.css";
import { SettingsApp } from "./SettingsApp";
import { followThemeSide } from "../shared/toolkitTheme";
import { getConfig } from "../shared/commands";
import { listen } from "../shared/bridge";
import type { AppConfig } from "../shared/model";
import { loadImportReports } from "./exchange";
import { holdLayoutUntilSized } from "./firstSize";

// What the core kept for the page while it was being made (an import link it opened with) reaches it at its
// first call, before the window's root listens: held here until it does. A window opening with a link shows
// its preview in its first frame, so what the preview reads the pages with loads at once, beside the
// configuration (without a link it loads with the first preview).
const earlyLinks: string[] = [];
let reportsReady: Promise<unknown> | null = null;
const stopEarlyLinks = listen<string>("deep-link-open", (url) => {
  if (typeof url !== "string") return;
  earlyLinks.push(url);
  reportsReady ??= loadImportReports().catch(() => undefined);
});
const takeEarlyLinks = () => {
  stopEarlyLinks();
  return earlyLinks.splice(0);
};

// Asked as soon as the scripts run, and the page drawn once the answer is in: its first frame is its content, in
// the user's theme, rather than a "Loading..." first and a whole frame more of the maximised window.
const asked = getConfig();

followThemeSide();
holdLayoutUntilSized();

void asked
  .catch(() => undefined)
  .then((firstConfig: AppConfig | undefined) => (reportsReady ? reportsReady.then(() => firstConfig) : firstConfig))
  .then((firstConfig) =>
    createRoot(document.getElementById("root")!).render(
      <StrictMode>
        <SettingsApp firstConfig={firstConfig} earlyLinks={takeEarlyLinks} />
      </StrictMode>,
    ),
  );

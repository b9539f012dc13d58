// The General tab: pin mode, the update check with installation and restart, the anonymous usage report
// switch, the maker's links and the version line.
import type { MouseEvent } from "react";
import { openUrl } from "../../shared/bridge";
import { quitApp } from "../../shared/commands";
import { appVersion } from "../../shared/model";
import { servers } from "../../shared/servers";
import { useSettings } from "../settingsApi";
import { makerLinks } from "./makerLinks";
import { useUpdateFlow, type UpdatePhase } from "./updateFlow";
import "./tabText.css";
import "./generalTab.css";

const statusText: Record<UpdatePhase, string | null> = {
  idle: null,
  checking: null,
  "up-to-date": "You're on the latest version.",
  available: null,
  installing: "Installing update...",
  error: "Could not check for updates.",
};

const reportLines = [
  "What we collect (about once a week):",
  "• A random install ID and install date",
  "• App version, operating system, language, time zone and screen size",
  "• Number of pages and snippets",
  "• Content types used (e.g. 12 text, 5 code)",
  "• Grid sizes, theme name and number of custom themes",
  "• Whether you finished setup, and the roles you picked",
];

const reportLinesWithout = "What a build with a report address collects (about once a week):";

// A failure to open a page is not reported.
const open = (url: string) => void openUrl(url).catch(() => {});

function Switch(props: {
  className?: string;
  text: string;
  checked: boolean;
  disabled?: boolean;
  onChange(on: boolean): void;
}) {
  return (
    <div className={`general-switch ${props.className ?? ""}`}>
      <label className="toggle-label">
        <input type="checkbox" className="toggle-input" checked={props.checked} disabled={props.disabled}
          onChange={(e) => props.onChange(e.target.checked)} />
        <span className="toggle-track" aria-hidden="true" />
        <span className="toggle-text">{props.text}</span>
      </label>
    </div>
  );
}

// A manifest may write its version with the "v" or without it; it is shown with one "v" either way.
function versionText(version: string): string {
  return "v" + version.replace(/^[vV]/, "");
}

export function GeneralTab() {
  const { config, scheduleSave } = useSettings();
  const { state, check, install } = useUpdateFlow();
  // What the build can do: without a report address nothing is ever sent, without an endpoint nothing checked.
  const { reportAddress, updateChecks } = servers();
  const showInstall = (state.phase === "available" || state.phase === "installing") && state.update !== null;
  const status =
    state.phase === "available" ? `Update available: ${versionText(state.offeredVersion)}` : statusText[state.phase];

  const openPrivacy = (e: MouseEvent) => {
    e.preventDefault();
    open(makerLinks.privacy);
  };

  return (
    <div className="general-tab">
      <p className="tab-description">General overlay behavior settings.</p>

      <h3 className="hotkey-section-title">Pin Mode</h3>
      <p className="tab-note">
        When enabled, the overlay always opens in pinned mode (stays visible after releasing the hotkey). You can also
        pin/unpin manually with the pin icon or the pin shortcut key.
      </p>
      <Switch className="pin-mode-toggle" text="Always open pinned" checked={config.pin_enabled === true}
        onChange={(on) => scheduleSave({ ...config, pin_enabled: on })} />

      <h3 className="hotkey-section-title general-section">Updates</h3>
      <div className="update-check-row">
        <button type="button" className="update-check-btn"
          disabled={!updateChecks || state.phase === "checking" || state.phase === "installing"}
          onClick={() => void check()}>
          {state.phase === "checking" ? "Checking..." : "Check for Updates"}
        </button>
        {!updateChecks && (
          <span className="update-status-text" role="status">This build has no update service; updates come with your package.</span>
        )}
        {updateChecks && status && <span className="update-status-text" role="status">{status}</span>}
        {showInstall && (
          <button type="button" className="update-install-btn" disabled={state.phase === "installing"}
            onClick={() => void install()}>
            {state.phase === "installing" ? "Installing..." : "Install & Restart"}
          </button>
        )}
      </div>

      <h3 className="hotkey-section-title general-section">Analytics</h3>
      <Switch text="Share anonymous usage data" checked={reportAddress !== null && config.analytics_enabled !== false}
        disabled={reportAddress === null} onChange={(on) => scheduleSave({ ...config, analytics_enabled: on })} />
      {reportAddress === null && (
        <p className="tab-note analytics-none" role="note">This build has no report address: it sends nothing.</p>
      )}
      <p className="tab-note analytics-note">
        {(reportAddress === null ? [reportLinesWithout, ...reportLines.slice(1)] : reportLines).map((line) => (
          <span key={line}>
            {line}
            <br />
          </span>
        ))}
        Never your snippets, page names or anything you typed.{" "}
        <a href={makerLinks.privacy} className="privacy-link" onClick={openPrivacy}>
          Privacy details
        </a>
      </p>

      <h3 className="hotkey-section-title general-section">Links</h3>
      <div className="general-links">
        <button type="button" className="general-link-btn" onClick={() => open(makerLinks.sponsor)}>
          Support Kestrova
        </button>
        <button type="button" className="general-link-btn" onClick={() => open(makerLinks.newsletter)}>
          Subscribe to Updates
        </button>
      </div>

      <h3 className="hotkey-section-title general-section">Quit</h3>
      <p className="tab-note">
        Ends Kestrova: the overlay, its hotkeys and live values stop until it is started again. Also in the tray
        icon's menu, where the desktop has a system tray.
      </p>
      <button type="button" className="general-link-btn quit-app-btn" onClick={() => void quitApp().catch(() => {})}>
        Quit Kestrova
      </button>

      <p className="app-version">Kestrova v{appVersion}</p>
    </div>
  );
}

// The row above the grid: page buttons, the picker button and the page's name on the left; pin,
// screenshot, search and settings buttons and the key hint on the right.
import type { ReactNode } from "react";
import type { OverlayShortcuts, Page } from "../shared/model";
import { ConfigNotice } from "../shared/ConfigNotice";
import { pageColorStyle } from "../shared/pageColors";
import { CameraIcon, CheckIcon, ClockIcon, GearIcon, GridIcon, PinIcon, SearchIcon } from "./icons";

export type ScreenshotStatus = "idle" | "capturing" | "done";

export interface HeaderProps {
  pages: readonly Page[];
  currentIndex: number;
  pinned: boolean;
  pickerOpen: boolean;
  screenshotStatus: ScreenshotStatus;
  shortcuts: OverlayShortcuts;
  /** The hotkey whose release closes the overlay, or null when none showed it. */
  heldHotkey: string | null;
  onShowPage(index: number): void;
  onTogglePicker(): void;
  onTogglePin(): void;
  onScreenshot(): void;
  onSearch(): void;
  onSettings(): void;
}

const screenshotIcons: Record<ScreenshotStatus, () => React.JSX.Element> = {
  idle: () => <CameraIcon />,
  capturing: () => (
    <span className="spin">
      <ClockIcon />
    </span>
  ),
  done: () => <CheckIcon />,
};

export function Header(props: HeaderProps) {
  const { pages, currentIndex, pinned, pickerOpen, screenshotStatus, shortcuts } = props;
  const page = pages[currentIndex];
  return (
    <header className="overlay-header">
      <div className="header-left">
        {pages.length > 1 && (
          <div className="page-indicators">
            {pages.map((p, i) => {
              const classes = [
                "page-indicator",
                i === currentIndex && "active",
                p.color && "has-color",
                p.emoji && "has-emoji",
              ]
                .filter(Boolean)
                .join(" ");
              return (
                <button
                  key={p.id}
                  type="button"
                  className={classes}
                  title={p.name}
                  style={pageColorStyle(p.color)}
                  onClick={() => props.onShowPage(i)}
                >
                  {p.emoji ? p.emoji : i + 1}
                </button>
              );
            })}
            {pages.length > 3 && (
              <button
                type="button"
                className={pickerOpen ? "page-indicator page-picker-btn active" : "page-indicator page-picker-btn"}
                title={`Page Picker (${shortcuts.page_picker})`}
                onClick={props.onTogglePicker}
              >
                <GridIcon />
              </button>
            )}
          </div>
        )}
        <h1 className="page-title">{page?.name}</h1>
      </div>
      <div className="header-actions">
        <button
          type="button"
          className={pinned ? "header-icon-btn active" : "header-icon-btn"}
          title={pinned ? `Unpin (${shortcuts.pin_toggle})` : `Pin overlay (${shortcuts.pin_toggle})`}
          onClick={props.onTogglePin}
        >
          <PinIcon filled={pinned} />
        </button>
        <button
          type="button"
          className={screenshotStatus === "idle" ? "header-icon-btn" : "header-icon-btn active"}
          title={`Screenshot to clipboard (${shortcuts.screenshot})`}
          onClick={props.onScreenshot}
        >
          {screenshotIcons[screenshotStatus]()}
        </button>
        <button type="button" className="header-icon-btn" title={`Search (${shortcuts.search})`} onClick={props.onSearch}>
          <SearchIcon />
        </button>
        <button
          type="button"
          className="header-icon-btn"
          title={`Settings (${shortcuts.open_settings})`}
          onClick={props.onSettings}
        >
          <GearIcon />
        </button>
        <div className="hotkey-hint">
          {pages.length > 1 && (
            <span className="page-hint">
              <kbd>1</kbd>-<kbd>{Math.min(9, pages.length)}</kbd> or <kbd>←</kbd>
              <kbd>→</kbd> pages
            </span>
          )}
          {pinned ? (
            <span>
              Pinned — <kbd>{shortcuts.pin_toggle}</kbd> to unpin
            </span>
          ) : (
            <CloseHint heldHotkey={props.heldHotkey} />
          )}
        </div>
      </div>
    </header>
  );
}

/** The way that closes the overlay: the held hotkey's release, or Escape and a click outside the cells. */
export function CloseHint({ heldHotkey }: { heldHotkey: string | null }) {
  return heldHotkey !== null ? (
    <span>
      Release <kbd>{heldHotkey}</kbd> to close
    </span>
  ) : (
    <span>
      <kbd>Esc</kbd> or a click outside the cells to close
    </span>
  );
}

export function EmptyHeader({ onSettings }: { onSettings(): void }) {
  return (
    <header className="overlay-header">
      <div className="header-left">
        <h1 className="page-title">Kestrova</h1>
      </div>
      <div className="header-actions">
        <button type="button" className="header-icon-btn" title="Settings" onClick={onSettings}>
          <GearIcon />
        </button>
      </div>
    </header>
  );
}

/** The overlay of a configuration without pages: the way to Settings, by the gear or its key. */
export function EmptyOverlay(props: {
  closeHint: string | null;
  onSettings(): void;
  onClick(e: { target: EventTarget | null }): void;
  notice?: ReactNode;
}) {
  return (
    <div className="kestrova-overlay" onClick={props.onClick}>
      <EmptyHeader onSettings={props.onSettings} />
      <ConfigNotice />
      <div className="empty-state">
        <p>No pages configured.</p>
        <p>Click the gear to open Settings.</p>
        <p>
          <CloseHint heldHotkey={props.closeHint} />
        </p>
      </div>
      {props.notice}
    </div>
  );
}

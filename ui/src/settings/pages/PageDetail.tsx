// The selected page's own settings: name, emoji, colour and grid size, above the grid editor or, for the
// clipboard page, its options.
import { useEffect, useState } from "react";
import { clearClipboardHistory } from "../../shared/commands";
import { clipboardHistorySizes } from "../../shared/clipboardPage";
import { gridLayouts } from "../../shared/grid";
import type { Page } from "../../shared/model";
import { pageColors } from "../../shared/pageColors";
import { GridEditor } from "../grid/GridEditor";
import { emojiPalette } from "./emojiPalette";
import { clipboardOptions, layoutRow, layoutRowOf, lowestLayoutRow } from "./pagesRules";

export interface PageDetailProps {
  page: Page;
  /** The slider's row while the user holds it; the grid editor previews that size. */
  pendingRow: number | undefined;
  showEditor: boolean;
  onRename(name: string): void;
  onEmoji(text: string): void;
  onColor(hex: string | null): void;
  onPreviewRow(row: number): void;
  onCommitRow(): void;
  onSavePage(page: Page): void;
  onHistorySize(size: number): void;
  onClipboardFlag(flag: "include_text" | "include_images", value: boolean): void;
}

export function PageDetail(props: PageDetailProps) {
  const { page } = props;
  const [paletteOpen, setPaletteOpen] = useState(false);
  // The palette's backdrop covers only this pane (it is a contained area), so a switch to another tab does
  // not close it on its way: leaving the tab does.
  const { showEditor } = props;
  useEffect(() => {
    if (!showEditor) setPaletteOpen(false);
  }, [showEditor]);
  const isClipboard = page.kind === "clipboard";
  const lowest = lowestLayoutRow(page);
  const row = props.pendingRow ?? layoutRowOf(page.cell_budget);
  const shown = layoutRow(row);
  const previewed = props.pendingRow === undefined ? page : { ...page, cell_budget: shown.total };

  return (
    <div className="page-detail">
      {!isClipboard && (
        <div className="page-detail-row">
          <label className="page-field page-field-name">
            <span className="page-field-label">Page Name</span>
            <input className="page-input" value={page.name} onChange={(e) => props.onRename(e.target.value)} />
          </label>
          <div className="page-field page-field-emoji">
            <span className="page-field-label">Emoji</span>
            <div className="page-emoji-wrap">
              <input
                className="page-input page-emoji-input"
                aria-label="Emoji"
                maxLength={2}
                placeholder="📋"
                value={page.emoji ?? ""}
                onChange={(e) => props.onEmoji(e.target.value)}
              />
              <button
                type="button"
                className="page-emoji-toggle"
                title="Pick emoji"
                onClick={() => setPaletteOpen((open) => !open)}
              >
                ▾
              </button>
              {paletteOpen && (
                <>
                  <div className="menu-backdrop" onClick={() => setPaletteOpen(false)} />
                  <div className="emoji-palette">
                    {emojiPalette.map((line, i) => (
                      <div key={i} className="emoji-palette-row">
                        {line.map((emoji) => (
                          <button
                            key={emoji}
                            type="button"
                            className="emoji-palette-btn"
                            onClick={() => {
                              props.onEmoji(emoji);
                              setPaletteOpen(false);
                            }}
                          >
                            {emoji}
                          </button>
                        ))}
                      </div>
                    ))}
                    {page.emoji && (
                      <button
                        type="button"
                        className="ge-btn ge-btn-sm ge-btn-ghost emoji-palette-clear"
                        onClick={() => {
                          props.onEmoji("");
                          setPaletteOpen(false);
                        }}
                      >
                        Clear
                      </button>
                    )}
                  </div>
                </>
              )}
            </div>
          </div>
        </div>
      )}
      <div className="page-field">
        <span className="page-field-label">Color</span>
        <div className="page-color-swatches">
          <button
            type="button"
            className={page.color ? "page-color-none" : "page-color-none active"}
            title="Theme default"
            aria-label="Theme default"
            onClick={() => props.onColor(null)}
          />
          {pageColors.map((c) => (
            <button
              key={c.id}
              type="button"
              className={page.color === c.hex ? "page-color-swatch active" : "page-color-swatch"}
              style={{ background: c.hex }}
              title={c.label}
              aria-label={c.label}
              onClick={() => props.onColor(c.hex)}
            />
          ))}
        </div>
      </div>
      {!isClipboard && (
        <div className="page-field page-grid-size">
          <span className="page-field-label">
            Grid Size ({shown.cols} × {shown.rows} = {shown.total} cells)
          </span>
          <div className="page-slider-row">
            <span className="page-slider-end">{gridLayouts[lowest].total}</span>
            <input
              type="range"
              className="page-grid-slider"
              aria-label="Grid size"
              min={lowest}
              max={gridLayouts.length - 1}
              step={1}
              value={Math.max(lowest, row)}
              onChange={(e) => props.onPreviewRow(Number(e.target.value))}
              onPointerUp={props.onCommitRow}
            />
            <span className="page-slider-end">64</span>
          </div>
        </div>
      )}
      {isClipboard ? (
        <ClipboardPanel page={page} onHistorySize={props.onHistorySize} onFlag={props.onClipboardFlag} />
      ) : (
        props.showEditor && (
          <GridEditor
            key={page.id}
            page={previewed}
            previewing={props.pendingRow !== undefined}
            onSavePage={props.onSavePage}
          />
        )
      )}
    </div>
  );
}

function ClipboardPanel({
  page,
  onHistorySize,
  onFlag,
}: {
  page: Page;
  onHistorySize(size: number): void;
  onFlag(flag: "include_text" | "include_images", value: boolean): void;
}) {
  const options = clipboardOptions(page);
  return (
    <div className="clipboard-config">
      <p className="clipboard-config-note">
        Your recent clipboard items appear live on this page in the overlay — click any to copy it back. History stays
        in memory only: nothing is written to disk or sent anywhere, and it clears when you remove this page.
      </p>
      <label className="page-field">
        <span className="page-field-label">History size</span>
        <select className="page-input" value={page.cell_budget} onChange={(e) => onHistorySize(Number(e.target.value))}>
          {clipboardHistorySizes.map((n) => (
            <option key={n} value={n}>
              {n} items
            </option>
          ))}
        </select>
      </label>
      <div className="page-field">
        <span className="page-field-label">Capture</span>
        <label className="clipboard-check">
          <input type="checkbox" checked={options.include_text} onChange={(e) => onFlag("include_text", e.target.checked)} />
          Text
        </label>
        <label className="clipboard-check">
          <input
            type="checkbox"
            checked={options.include_images}
            onChange={(e) => onFlag("include_images", e.target.checked)}
          />
          Images
        </label>
      </div>
      <button
        type="button"
        className="ge-btn"
        onClick={() => clearClipboardHistory().catch(() => {})}
      >
        Clear history now
      </button>
    </div>
  );
}

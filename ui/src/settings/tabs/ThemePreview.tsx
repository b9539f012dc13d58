// A small mock of the overlay in the given colours. Every colour is set inline, so it shows any colours it is
// given, including the ones being edited.
import type { CSSProperties } from "react";
import type { ThemeColors } from "../../shared/model";
import "./themePreview.css";

export function ThemePreview({ colors }: { colors: ThemeColors }) {
  const chip: CSSProperties = { color: colors.accent_hover, background: `${colors.text_primary}0d` };
  const cell: CSSProperties = { background: colors.bg_card, borderColor: colors.border };
  const title: CSSProperties = { color: colors.text_primary };
  return (
    <div className="theme-preview" style={{ background: colors.bg_primary, borderColor: colors.border }}>
      <div className="theme-preview-header" style={{ background: colors.bg_secondary, borderColor: colors.border }}>
        <span className="theme-preview-title" style={title}>
          Preview
        </span>
        <span className="theme-preview-hint" style={{ color: colors.text_secondary }}>
          Release{" "}
          <kbd className="theme-preview-key" style={{ color: colors.accent, background: colors.bg_card }}>
            Ctrl+Space
          </kbd>{" "}
          to close
        </span>
      </div>
      <div className="theme-preview-grid">
        <div className="theme-preview-cell" style={cell}>
          <span className="theme-preview-cell-title" style={title}>
            Status
          </span>
          <code className="theme-preview-code" style={chip}>
            git status
          </code>
        </div>
        <div className="theme-preview-cell size-medium" style={cell}>
          <span className="theme-preview-cell-title" style={title}>
            Commit
          </span>
          <code className="theme-preview-code" style={chip}>
            git commit -m "msg"
          </code>
          <span className="theme-preview-cell-desc" style={{ color: colors.text_secondary }}>
            Commit staged changes
          </span>
        </div>
        <div className="theme-preview-cell" style={cell}>
          <span className="theme-preview-cell-title" style={title}>
            Push
          </span>
          <code className="theme-preview-code" style={chip}>
            git push
          </code>
        </div>
        <div className="theme-preview-cell" style={{ background: colors.accent, borderColor: colors.accent }}>
          <span className="theme-preview-cell-title" style={{ color: colors.bg_primary }}>
            Copied!
          </span>
          <code className="theme-preview-code" style={{ color: colors.bg_primary, background: "rgb(0 0 0 / 0.2)" }}>
            git pull
          </code>
        </div>
      </div>
    </div>
  );
}

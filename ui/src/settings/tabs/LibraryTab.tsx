// The Library tab: the built-in pages as cards narrowed by tag, a preview of one page's grid, and adding a copy
// of a page to the user's pages. Rendered inside SettingsContext; edits go through scheduleSave.
import { useState, type CSSProperties } from "react";
import { getLibraryPage, libraryPages, libraryTags, type LibraryPage } from "../../library";
import { layoutForBudget, placedSnippets } from "../../shared/grid";
import { useSettings } from "../settingsApi";
import { saveAndRegister } from "../registerShortcuts";
import { addLibraryPage } from "./addLibraryPage";
import "./libraryTab.css";

// The chosen tag and preview last as long as the window's page, across tab switches.
export const libraryTabMemory: { tag: string; previewId: string | null } = { tag: "all", previewId: null };

const snippetCount = (page: LibraryPage) => `${page.page.snippets.length} snippets`;

/** A tag as its chip shows it: first letter capitalised, also after a digit ("3d" reads "3D"). */
export function tagLabel(tag: string): string {
  return tag.replace(/\p{Ll}/u, (letter) => letter.toUpperCase());
}

export function LibraryTab() {
  const { config, saveNow, showToast, selectPage } = useSettings();
  const [tag, setTagState] = useState(libraryTabMemory.tag);
  const [previewId, setPreviewState] = useState(libraryTabMemory.previewId);
  const setTag = (next: string) => setTagState((libraryTabMemory.tag = next));
  const setPreview = (next: string | null) => setPreviewState((libraryTabMemory.previewId = next));

  const added = new Set(config.added_library_pages ?? []);
  const shown = tag === "all" ? libraryPages : libraryPages.filter((p) => p.tags.includes(tag));
  const previewed = previewId ? getLibraryPage(previewId) : undefined;

  const add = (library: LibraryPage) => {
    const { config: next, page } = addLibraryPage(config, library);
    void saveAndRegister(saveNow, next);
    selectPage(page.id);
    showToast(`Added ${library.name}`, "success", `${library.page.snippets.length} snippets added to your pages`);
  };

  return (
    <div className="library-tab">
      <div className="library-tag-filters">
        {["all", ...libraryTags].map((t) => (
          <button
            key={t}
            type="button"
            className={`library-tag-chip${t === tag ? " active" : ""}`}
            aria-pressed={t === tag}
            onClick={() => setTag(t)}
          >
            {t === "all" ? "All" : tagLabel(t)}
          </button>
        ))}
      </div>
      <div className="library-body">
        <div className="library-list">
          <div className="library-grid">
            {shown.map((library) => {
              const isAdded = added.has(library.id);
              return (
                <div
                  key={library.id}
                  className={`library-card${isAdded ? " added" : ""}${library.id === previewId ? " previewing" : ""}`}
                  role="group"
                  aria-label={library.name}
                  tabIndex={0}
                  onClick={() => setPreview(library.id === previewId ? null : library.id)}
                  onKeyDown={(e) => {
                    // The keyboard's way to the preview: Enter or Space on the card itself.
                    if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
                    e.preventDefault();
                    setPreview(library.id === previewId ? null : library.id);
                  }}
                >
                  <div className="library-card-header">
                    <span className="library-card-icon">{library.icon}</span>
                    <span className="library-card-name">{library.name}</span>
                  </div>
                  <p className="library-card-desc">{library.description}</p>
                  <div className="library-card-tags">
                    {library.tags.map((t) => (
                      <span key={t} className="library-card-tag">
                        {tagLabel(t)}
                      </span>
                    ))}
                    <span className="library-card-count">{snippetCount(library)}</span>
                  </div>
                  <button
                    type="button"
                    className={`library-card-add${isAdded ? " added" : ""}`}
                    onClick={(e) => {
                      e.stopPropagation();
                      add(library);
                    }}
                  >
                    {isAdded ? "Add Again" : "Add"}
                  </button>
                </div>
              );
            })}
          </div>
        </div>
        {previewed ? (
          <LibraryPreview
            library={previewed}
            isAdded={added.has(previewed.id)}
            onClose={() => setPreview(null)}
            onAdd={() => add(previewed)}
          />
        ) : (
          <div className="library-preview library-preview-empty">Click a page to preview its contents</div>
        )}
      </div>
    </div>
  );
}

interface PreviewProps {
  library: LibraryPage;
  isAdded: boolean;
  onClose: () => void;
  onAdd: () => void;
}

function LibraryPreview({ library, isAdded, onClose, onAdd }: PreviewProps) {
  const { cols, rows } = layoutForBudget(library.page.cell_budget);
  const gridStyle = { "--preview-cols": cols, "--preview-rows": rows } as CSSProperties;
  return (
    <div className="library-preview">
      <div className="library-preview-header">
        <span className="library-preview-icon">{library.icon}</span>
        <h3 className="library-preview-title">{library.name}</h3>
        <button type="button" className="library-preview-close" aria-label="Close preview" onClick={onClose}>
          ×
        </button>
      </div>
      <p className="library-preview-desc">{library.description}</p>
      <div className="library-preview-meta">
        {cols}×{rows} grid · {snippetCount(library)}
      </div>
      <div className="library-preview-grid" style={gridStyle}>
        {placedSnippets(library.page.snippets, cols, rows).map((p) => {
          const wide = p.colSpan >= 2;
          const tall = p.rowSpan >= 2;
          const size = wide && tall ? " large" : wide || tall ? " medium" : "";
          return (
            <div
              key={p.snippet.id}
              className={`library-preview-cell${size}`}
              style={{ gridColumn: `${p.col + 1} / span ${p.colSpan}`, gridRow: `${p.row + 1} / span ${p.rowSpan}` }}
            >
              <div className="library-preview-cell-name">{p.snippet.name}</div>
              <div className="library-preview-cell-content">{p.snippet.content}</div>
            </div>
          );
        })}
      </div>
      <button type="button" className={`library-preview-add${isAdded ? " added" : ""}`} onClick={onAdd}>
        {isAdded ? "Add Again" : "Add to My Pages"}
      </button>
    </div>
  );
}

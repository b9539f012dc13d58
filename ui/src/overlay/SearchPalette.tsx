// The search palette: pages and snippets of every page, used, opened or jumped to from the keyboard.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useFocusTrap } from "../shared/focusTrap";
import type { Page, Snippet } from "../shared/model";
import { pageColorStyle } from "../shared/pageColors";
import { ArrowRightIcon, CopyIcon, FolderIcon, SearchIcon } from "./icons";
import { searchPages, type SearchResult } from "./search";

export interface SearchPaletteProps {
  pages: readonly Page[];
  onSelectPage(pageIndex: number): void;
  onCopySnippet(snippet: Snippet, pageIndex: number): void;
  onGoToSnippet(snippet: Snippet, pageIndex: number): void;
  onClose(): void;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

function ResultRow({ result, selected, onHover, onAct, onGoTo }: {
  result: SearchResult;
  selected: boolean;
  onHover(): void;
  onAct(): void;
  onGoTo(): void;
}) {
  const classes = `search-result-item search-result-${result.type}${selected ? " selected" : ""}`;
  if (result.type === "page") {
    return (
      <div className={classes} onMouseEnter={onHover} onClick={onAct} data-selected={selected || undefined}>
        <div className="search-result-icon page-icon" style={pageColorStyle(result.page.color)}>
          {result.page.emoji ? result.page.emoji : <FolderIcon size={14} />}
        </div>
        <div className="search-result-text">
          <div className="search-result-name">{result.page.name}</div>
          <div className="search-result-meta">{plural(result.page.snippets.length, "snippet")}</div>
        </div>
        <span className="search-result-action">Go to page</span>
      </div>
    );
  }
  const meta = `in ${result.page.name}${result.matchField === "name" ? "" : ` · matched in ${result.matchField}`}`;
  return (
    <div className={classes} onMouseEnter={onHover} onClick={onAct} data-selected={selected || undefined}>
      <div className="search-result-icon snippet-icon">
        <CopyIcon />
      </div>
      <div className="search-result-text">
        <div className="search-result-name">{result.snippet.name}</div>
        <div className="search-result-meta">{meta}</div>
        {result.matchField !== "name" && result.matchPreview !== "" && (
          <div className="search-result-preview">{result.matchPreview}</div>
        )}
      </div>
      <button
        type="button"
        className="search-goto-btn"
        title="Go to page"
        onClick={(e) => {
          e.stopPropagation();
          onGoTo();
        }}
      >
        <ArrowRightIcon />
      </button>
    </div>
  );
}

export function SearchPalette({ pages, onSelectPage, onCopySnippet, onGoToSnippet, onClose }: SearchPaletteProps) {
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const results = useMemo(() => searchPages(pages, query), [pages, query]);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLDivElement>(null);
  // Escape is the palette's own.
  useFocusTrap(box);

  useEffect(() => input.current?.focus(), []);
  useEffect(() => setSelected(0), [query, results.length]);
  useEffect(() => {
    list.current?.querySelector("[data-selected]")?.scrollIntoView?.({ block: "nearest" });
  }, [selected]);

  const act = (r: SearchResult) => {
    if (r.type === "page") onSelectPage(r.pageIndex);
    else onCopySnippet(r.snippet, r.pageIndex);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    // Nothing typed here reaches the overlay's own keys.
    e.stopPropagation();
    const current = results[selected];
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setSelected((s) => Math.min(s + 1, Math.max(results.length - 1, 0)));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setSelected((s) => Math.max(s - 1, 0));
    } else if (e.key === "Enter") {
      e.preventDefault();
      if (current) act(current);
    } else if (e.key === "ArrowRight" && current?.type === "snippet") {
      e.preventDefault();
      onGoToSnippet(current.snippet, current.pageIndex);
    } else if (e.key === "Escape") {
      e.preventDefault();
      onClose();
    }
  };

  return (
    <div className="search-backdrop" onClick={onClose}>
      <div ref={box} className="search-modal" role="dialog" aria-modal="true" aria-label="Search" onClick={(e) => e.stopPropagation()} onKeyDown={onKeyDown}>
        <div className="search-input-wrapper">
          <SearchIcon size={18} />
          <input
            ref={input}
            className="search-input"
            type="text"
            value={query}
            placeholder="Search pages and snippets..."
            onChange={(e) => setQuery(e.target.value)}
          />
          {query !== "" && <span className="search-count">{plural(results.length, "result")}</span>}
        </div>
        <div className="search-results" ref={list}>
          {query !== "" && results.length === 0 && <div className="search-empty">No results found</div>}
          {results.map((r, i) => (
            <ResultRow
              key={r.type === "page" ? `p-${r.pageIndex}` : `s-${r.pageIndex}-${r.snippet.id}-${i}`}
              result={r}
              selected={i === selected}
              onHover={() => setSelected(i)}
              onAct={() => act(r)}
              onGoTo={() => r.type === "snippet" && onGoToSnippet(r.snippet, r.pageIndex)}
            />
          ))}
        </div>
        {results.length > 0 && (
          <div className="search-footer">
            <kbd>↑</kbd>
            <kbd>↓</kbd> navigate · <kbd>Enter</kbd> copy to clipboard · <kbd>→</kbd> go to page · <kbd>Esc</kbd> close
          </div>
        )}
      </div>
    </div>
  );
}

// Where a live value comes from: the ready-made sources by category, with a search, and "Any URL".
import { useState } from "react";
import { liveCategories, livePresets } from "./livePresets";

export interface LiveSourcePickerProps {
  /** The preset id of the current spec, if any. */
  current: string | undefined;
  /** Takes a preset id or "custom". */
  onPick(id: string): void;
  /** Present only while a readable spec exists to go back to. */
  onCancel?: () => void;
}

export function LiveSourcePicker({ current, onPick, onCancel }: LiveSourcePickerProps) {
  const [search, setSearch] = useState("");
  const typed = search.trim();
  const query = typed.toLowerCase();
  const matching = livePresets.filter((p) => query === "" || `${p.label} ${p.blurb} ${p.category}`.toLowerCase().includes(query));

  return (
    <div className="ge-live">
      <div className="ge-live-picker-head">
        <span className="ge-live-label">Where does the value come from?</span>
        {onCancel && (
          <button type="button" className="ge-link-btn" onClick={onCancel}>
            Keep current source
          </button>
        )}
      </div>
      <input
        className="ge-live-search"
        type="search"
        placeholder="Search services…"
        value={search}
        onChange={(e) => setSearch(e.target.value)}
        spellCheck={false}
      />
      {liveCategories.map((category) => {
        const inGroup = matching.filter((p) => p.category === category);
        if (inGroup.length === 0) return null;
        return (
          <div className="ge-live-group" key={category}>
            <div className="ge-live-group-title">{category}</div>
            <div className="ge-live-sources">
              {inGroup.map((p) => (
                <button
                  type="button"
                  key={p.id}
                  className={p.id === current ? "ge-live-source active" : "ge-live-source"}
                  onClick={() => onPick(p.id)}
                >
                  <strong>{p.label}</strong>
                  <span>{p.blurb}</span>
                  {p.key === "none" && <span className="ge-live-badge">No key</span>}
                </button>
              ))}
            </div>
          </div>
        );
      })}
      {matching.length === 0 && (
        <p className="ge-live-subtle">
          No ready-made source for “{typed}”. Any API that answers with JSON works with <strong>Any URL</strong> below.
        </p>
      )}
      <button
        type="button"
        className={current === "custom" ? "ge-live-custom active" : "ge-live-custom"}
        onClick={() => onPick("custom")}
      >
        <strong>Any URL</strong>
        <span>Not listed? Point it at any API that answers with JSON, then click the value to show. For developers.</span>
      </button>
    </div>
  );
}

// The dialog that fills a snippet's placeholders before it is copied.
import { useEffect, useRef, type KeyboardEvent } from "react";
import { useFocusTrap } from "../shared/focusTrap";
import type { Snippet } from "../shared/model";
import { useHighlighted } from "./highlight";
import { CopyIcon } from "./icons";
import { MarkdownContent } from "./markdown";
import { fillPlaceholders, listPlaceholders } from "./placeholders";

export interface PlaceholderDialogProps {
  snippet: Snippet;
  values: ReadonlyMap<string, string>;
  onChange(name: string, text: string): void;
  onSubmit(): void;
  onCancel(): void;
}

/** A code snippet is previewed as it is copied, like its cell; any other as Markdown. */
function Preview({ snippet, text }: { snippet: Snippet; text: string }) {
  if (snippet.content_type !== "code") return <MarkdownContent content={text} />;
  return <CodePreview code={text} />;
}

function CodePreview({ code }: { code: string }) {
  return (
    <pre>
      <code className="hljs" dangerouslySetInnerHTML={{ __html: useHighlighted(code) }} />
    </pre>
  );
}

export function PlaceholderDialog({ snippet, values, onChange, onSubmit, onCancel }: PlaceholderDialogProps) {
  const names = listPlaceholders(snippet.content);
  const inputs = useRef<(HTMLInputElement | null)[]>([]);
  const box = useRef<HTMLDivElement>(null);
  // Escape is the overlay's keyboard's and the fields' own.
  useFocusTrap(box);

  useEffect(() => {
    inputs.current[0]?.focus();
  }, []);

  const onKeyDown = (i: number) => (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      e.stopPropagation();
      if (i + 1 < names.length) inputs.current[i + 1]?.focus();
      else onSubmit();
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onCancel();
    }
  };

  return (
    <div className="placeholder-backdrop" onClick={onCancel}>
      <div ref={box} className="placeholder-modal" role="dialog" aria-modal="true" aria-label={snippet.name} onClick={(e) => e.stopPropagation()}>
        <div className="placeholder-modal-header">
          <div className="placeholder-modal-title">{snippet.name}</div>
          {snippet.description !== "" && <div className="placeholder-modal-description">{snippet.description}</div>}
        </div>
        <div className="placeholder-modal-preview">
          <Preview snippet={snippet} text={fillPlaceholders(snippet.content, values)} />
        </div>
        <div className="placeholder-modal-fields">
          {names.map((name, i) => (
            <label key={name} className="placeholder-modal-field">
              <span className="placeholder-modal-label">{name}</span>
              <input
                ref={(el) => {
                  inputs.current[i] = el;
                }}
                type="text"
                value={values.get(name) ?? ""}
                placeholder={`Enter ${name}...`}
                onChange={(e) => onChange(name, e.target.value)}
                onKeyDown={onKeyDown(i)}
              />
            </label>
          ))}
        </div>
        <div className="placeholder-modal-footer">
          <span className="placeholder-modal-hint">
            <kbd>Tab</kbd> / <kbd>Enter</kbd> next field · <kbd>Esc</kbd> cancel
          </span>
          <div className="placeholder-modal-buttons">
            <button type="button" className="placeholder-modal-btn cancel" onClick={onCancel}>
              Cancel
            </button>
            <button type="button" className="placeholder-modal-btn submit" onClick={onSubmit}>
              <CopyIcon size={13} />
              Copy
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}

// The question asked before a file snippet of an imported page opens a program, or a file outside the home
// folder, for the first time: it names the file and the program that would open it. Asked once per snippet.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import type { FileToOpen } from "../shared/commands";
import type { Snippet } from "../shared/model";
import type { PinControl } from "./pin";

interface Question {
  snippet: Snippet;
  file: FileToOpen;
  answer(open: boolean): void;
}

export function useFileQuestion(pin: PinControl) {
  const [question, setQuestion] = useState<Question | null>(null);
  const asked = useRef<((open: boolean, pinGone: boolean) => void) | null>(null);
  const confirmed = useRef(new Set<string>());

  /** Resolves true once the user chose Open (at once for a snippet confirmed before), false on Cancel. */
  const confirmOpen = useCallback(
    (snippet: Snippet, file: FileToOpen): Promise<boolean> => {
      if (confirmed.current.has(snippet.id)) return Promise.resolve(true);
      asked.current?.(false, false);
      pin.take("dialog");
      return new Promise((resolve) => {
        const settle = (open: boolean, pinGone: boolean) => {
          if (asked.current !== settle) return;
          asked.current = null;
          if (open) confirmed.current.add(snippet.id);
          setQuestion(null);
          if (pinGone) pin.drop("dialog");
          else pin.giveBack("dialog");
          resolve(open);
        };
        asked.current = settle;
        setQuestion({ snippet, file, answer: (open) => settle(open, false) });
      });
    },
    [pin],
  );

  /** The overlay went away under the question (the core unpinned it): nothing opens. */
  const dismiss = useCallback(() => asked.current?.(false, true), []);

  return { question, confirmOpen, dismiss };
}

const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1) || path;

export function FileQuestionDialog({ question }: { question: Question }) {
  const { snippet, file, answer } = question;
  const cancelRef = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    cancelRef.current?.focus();
  }, []);
  const program = file.program ?? "its default program";
  const why = [file.executable && "it is a program or runs as one", file.outsideHome && "it is outside your home folder"].filter(Boolean);

  // Every key stays in the dialog: none reaches the overlay's own keys (hint letters, Escape).
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    e.stopPropagation();
    if (e.key === "Escape") {
      e.preventDefault();
      answer(false);
    }
  };

  const title = `Open ${fileName(file.path)} with ${program}?`;
  return (
    <div className="placeholder-backdrop" onClick={() => answer(false)}>
      <div className="placeholder-modal" role="dialog" aria-label={title} onClick={(e) => e.stopPropagation()} onKeyDown={onKeyDown}>
        <div className="placeholder-modal-header">
          <div className="placeholder-modal-title">{title}</div>
          <div className="placeholder-modal-description">
            “{snippet.name}” comes from an imported page and opens {file.path}
            {why.length > 0 && ` — ${why.join(" and ")}`}.
          </div>
        </div>
        <div className="placeholder-modal-footer">
          <span className="placeholder-modal-hint">
            <kbd>Esc</kbd> cancel
          </span>
          <div className="placeholder-modal-buttons">
            <button ref={cancelRef} type="button" className="placeholder-modal-btn cancel" onClick={() => answer(false)}>
              Cancel
            </button>
            <button type="button" className="placeholder-modal-btn submit" onClick={() => answer(true)}>
              Open
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}

// Before pages leave the program in a file or a link, a question when they hold secret snippets: send them
// with the secrets blanked, with the secrets as they are, or not at all. Anyone who gets the file or the link
// can read what it holds.
import { useRef, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import { useFocusTrap } from "../shared/focusTrap";
import type { Page } from "../shared/model";

type Choice = "blank" | "keep" | "cancel";

interface Question {
  count: number;
  answer(choice: Choice): void;
}

let asked: Question | null = null;
const listeners = new Set<() => void>();

function setAsked(next: Question | null) {
  asked = next;
  for (const l of listeners) l();
}

export function countSecrets(pages: readonly Page[]): number {
  return pages.reduce((n, p) => n + p.snippets.filter((s) => s.content_type === "secret").length, 0);
}

/** Copies of the pages whose secret snippets hold an empty text; nothing else changes. */
export function blankSecrets(pages: readonly Page[]): Page[] {
  return pages.map((p) => ({
    ...p,
    snippets: p.snippets.map((s) => (s.content_type === "secret" ? { ...s, content: "" } : s)),
  }));
}

/**
 * The pages to send: as given when they hold no secret; otherwise as the user answers the question, or null
 * when the user cancels (nothing is to be sent). A question still open is cancelled by a new one.
 */
export function pagesToSend(pages: Page[]): Promise<Page[] | null> {
  const count = countSecrets(pages);
  if (count === 0) return Promise.resolve(pages);
  asked?.answer("cancel");
  return new Promise((resolve) => {
    const question: Question = {
      count,
      answer(choice) {
        if (asked === question) setAsked(null);
        resolve(choice === "cancel" ? null : choice === "blank" ? blankSecrets(pages) : pages);
      },
    };
    setAsked(question);
  });
}

/** The question while one is asked; drawn by the settings window's exchange layer. */
export function SecretsQuestion() {
  const question = useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => asked,
  );
  if (!question) return null;
  return <QuestionDialog {...question} />;
}

function QuestionDialog({ count, answer }: Question) {
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, () => answer("cancel"));
  const one = count === 1;
  return createPortal(
    <div className="import-preview-backdrop" onClick={() => answer("cancel")}>
      <div
        ref={box}
        className="delete-confirm-modal"
        role="dialog"
        aria-modal="true"
        aria-label="Secret snippets"
        onClick={(e) => e.stopPropagation()}
      >
        <p className="delete-confirm-question">
          {one ? "These pages hold a secret snippet." : `These pages hold ${count} secret snippets.`}
        </p>
        <p className="delete-confirm-detail">
          Anyone who gets the file or the link can read {one ? "it" : "them"}. Blank {one ? "it" : "them"} to send
          the pages without {one ? "its value" : "their values"}.
        </p>
        <div className="delete-confirm-buttons">
          <button type="button" className="ge-btn ge-btn-ghost" onClick={() => answer("cancel")}>
            Cancel
          </button>
          <button type="button" className="ge-btn ge-btn-ghost" onClick={() => answer("keep")}>
            Keep Secrets
          </button>
          <button type="button" className="ge-btn ge-btn-primary" autoFocus onClick={() => answer("blank")}>
            Blank Secrets
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}

/** For tests: cancels any open question. */
export function resetSecretsQuestion(): void {
  asked?.answer("cancel");
}

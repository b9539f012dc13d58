// The confirmation frame of the settings window: a dialog over a dimmed backdrop. A click on the backdrop
// cancels; a click inside the dialog does not reach it. Drawn at the top of the document, so that it covers
// the whole window even when asked for from inside a contained area (the Pages tab's detail pane).
import { useId, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useFocusTrap } from "../shared/focusTrap";

export interface ConfirmDialogProps {
  question: ReactNode;
  detail: ReactNode;
  confirmLabel: string;
  onConfirm(): void;
  onCancel(): void;
}

export function ConfirmDialog({ question, detail, confirmLabel, onConfirm, onCancel }: ConfirmDialogProps) {
  const box = useRef<HTMLDivElement>(null);
  const questionId = useId();
  useFocusTrap(box, onCancel);
  return createPortal(
    <div className="import-preview-backdrop" onClick={onCancel}>
      <div ref={box} className="delete-confirm-modal" role="dialog" aria-modal="true" aria-labelledby={questionId}
        onClick={(e) => e.stopPropagation()}>
        <p id={questionId} className="delete-confirm-question">
          {question}
        </p>
        <p className="delete-confirm-detail">{detail}</p>
        <div className="delete-confirm-buttons">
          <button type="button" className="ge-btn ge-btn-ghost" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="ge-btn ge-btn-danger" onClick={onConfirm}>
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}

/** "s" unless the count is 1. */
export const plural = (n: number) => (n === 1 ? "" : "s");

// The window's transient notice: one at a time, hidden by a click on it or on its "×".
import type { ToastType } from "./settingsApi";

export interface ToastState {
  message: string;
  type: ToastType;
  detail?: string;
}

export function Toast({ toast, onClose }: { toast: ToastState; onClose(): void }) {
  return (
    <div className={`toast toast-${toast.type}`} role="status" onClick={onClose}>
      <span className="toast-icon" aria-hidden="true">
        {toast.type === "success" ? "✓" : "✗"}
      </span>
      <div className="toast-body">
        <div className="toast-message">{toast.message}</div>
        {toast.detail && <div className="toast-detail">{toast.detail}</div>}
      </div>
      <button
        type="button"
        className="toast-close"
        aria-label="Close"
        onClick={(e) => {
          e.stopPropagation();
          onClose();
        }}
      >
        ×
      </button>
    </div>
  );
}

// The window's transient notice: one at a time, hidden by a click on it or on its "×", or after a few seconds.
import { useCallback, useEffect, useRef, useState } from "react";
import type { ToastType } from "./settingsApi";

export const toastDurationMs = 4000;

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

/** The notice shown now and the ways to show and hide it. */
export function useToast() {
  const [toast, setToast] = useState<ToastState | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const hideToast = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setToast(null);
  }, []);

  const showToast = useCallback((message: string, type: ToastType, detail?: string) => {
    if (timer.current !== null) clearTimeout(timer.current);
    // A fresh object each time, so a repeated message restarts its animation too.
    setToast({ message, type, detail });
    timer.current = setTimeout(() => {
      timer.current = null;
      setToast(null);
    }, toastDurationMs);
  }, []);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  return { toast, showToast, hideToast };
}

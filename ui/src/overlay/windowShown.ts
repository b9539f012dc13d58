// Whether the user sees the overlay's window. The shell keeps the window mapped while it is hidden, so that
// its page stays drawn, and says so with "window-shown"; meanwhile nothing in the page may tick or move.
import { useEffect, useState } from "react";
import { listen } from "../shared/bridge";

const hiddenAttribute = "data-window-hidden";

export function useWindowShown(): boolean {
  const [shown, setShown] = useState(true);
  useEffect(
    () =>
      listen<boolean>("window-shown", (payload) => {
        const next = payload !== false;
        // The styles pause every animation under it.
        document.documentElement.toggleAttribute(hiddenAttribute, !next);
        setShown(next);
      }),
    [],
  );
  return shown;
}

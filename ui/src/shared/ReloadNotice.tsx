// Said by a page that the shell loaded again after its web process went down: an edit made just before then
// may not have reached the core.
import { useEffect, useState } from "react";
import "./configNotice.css";

/** The mark the shell puts on the address of a page it loads again after a crash. */
export const afterCrashMark = "#after-crash";

export function ReloadNotice() {
  const [shown, setShown] = useState(() => window.location.hash === afterCrashMark);

  // Read once: a later load of the page is not one after a crash.
  useEffect(() => {
    if (window.location.hash === afterCrashMark)
      window.history.replaceState(null, "", window.location.pathname + window.location.search);
  }, []);

  if (!shown) return null;
  return (
    <section className="config-notice" role="alert" aria-label="Window reloaded">
      <p>This window stopped and was loaded again: your last change may not have been saved. Check it before going on.</p>
      <button type="button" className="config-notice-close" aria-label="Dismiss" onClick={() => setShown(false)}>
        ×
      </button>
    </section>
  );
}

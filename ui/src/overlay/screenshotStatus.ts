// The screenshot control's state: capturing, then "done" for a moment once the image is on the clipboard.
import type { RefObject } from "react";
import type { ScreenshotStatus } from "./Header";
import { copyScreenshot } from "./screenshot";
import { useMirrored } from "./stateCells";

const screenshotDoneMs = 1500;

/** The status, and the capture of the grid in `gridRef` (none while one is under way or `blocked`). */
export function useScreenshot(
  gridRef: RefObject<HTMLDivElement | null>,
  later: (ms: number, run: () => void) => void,
): [ScreenshotStatus, (blocked: boolean) => void] {
  const [status, getStatus, setStatus] = useMirrored<ScreenshotStatus>("idle");
  const take = (blocked: boolean) => {
    const grid = gridRef.current;
    if (!grid || blocked || getStatus() === "capturing") return;
    setStatus("capturing");
    copyScreenshot(grid).then(
      () => {
        setStatus("done");
        later(screenshotDoneMs, () => {
          if (getStatus() === "done") setStatus("idle");
        });
      },
      (err) => {
        console.error("Failed to capture screenshot:", err);
        setStatus("idle");
      },
    );
  };
  return [status, take];
}

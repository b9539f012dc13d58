// A settings window never shown yet has no size: its page's content would be laid out at zero width as it
// comes in, then again at the window's size once the window maps, both before its first frame. Until the
// window has its size (its first resize), or a moment at most, the tabs' area is kept out of layout (its
// styles are worked out meanwhile); the map's first frame lays it out and paints it in one go. The header,
// the tab bar and the dialogs (an import link's preview, which takes the focus) are outside it.
//
// The window may map under a resting pointer. Laid out that soon, the area would be under the pointer before
// the engine hears it enter, and the cell there would fade into its hover look just after the first frame
// (while laid out at zero width it was nowhere near the pointer). So the area takes no pointer until the
// pointer's first move, or a moment after the size.

const unsized = "data-unsized";
const pointerWait = "data-pointer-wait";

/** The most the tabs' area waits for a size: a page made ahead of its window (the tray's menu opening) is laid
 *  out meanwhile, as the user reaches for the item. */
export const sizeWaitMs = 250;
/** After the size, the most the area waits for the pointer's first move (its entering the window). */
export const pointerWaitMs = 200;

export function holdLayoutUntilSized(win: Window = window): void {
  if (win.innerWidth > 0) return;
  const root = win.document.documentElement;
  root.setAttribute(unsized, "");
  root.setAttribute(pointerWait, "");
  const moved = () => {
    root.removeAttribute(pointerWait);
    win.removeEventListener("mousemove", moved, true);
  };
  const release = () => {
    root.removeAttribute(unsized);
    win.removeEventListener("resize", sized);
    win.clearTimeout(timer);
    win.setTimeout(moved, pointerWaitMs);
  };
  const sized = () => {
    if (win.innerWidth > 0) release();
  };
  win.addEventListener("resize", sized);
  win.addEventListener("mousemove", moved, true);
  const timer = win.setTimeout(release, sizeWaitMs);
}

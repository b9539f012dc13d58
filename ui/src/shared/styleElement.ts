// A style element of the page's own, found by its id or added once: any number of changes leaves one. The same
// text again is left alone (a new text makes the engine read the sheet and the whole page's style again).
export function setOwnStyle(id: string, css: string): void {
  let style = document.getElementById(id);
  if (!style) {
    style = document.createElement("style");
    style.id = id;
    document.head.appendChild(style);
  }
  if (style.textContent !== css) style.textContent = css;
}

// Whether the engine draws backdrop filters here. The program's web views (WebKitGTK, reached through the
// "kestrova" message handler) paint without compositing — the shell's hardware-acceleration policy — and
// WebKit draws a backdrop filter only on a composited layer. Elsewhere (Chromium, which always composites)
// they are drawn.

export function backdropFiltersDrawn(w: Pick<Window, "webkit" | "navigator">): boolean {
  const inProgram = w.webkit?.messageHandlers?.kestrova !== undefined;
  return !inProgram || w.navigator.userAgent.includes("Chrome/");
}

/** Marks the document so that glass panels are drawn to be read without their blur. */
export function markUndrawnBackdrops(w: Window = window): void {
  if (!backdropFiltersDrawn(w)) w.document.documentElement.setAttribute("data-no-backdrop", "");
}

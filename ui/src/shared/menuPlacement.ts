// Where a menu opened at a point goes so that all of it stays inside the window: below and right of the point
// where it fits, flipped above or to the left where it does not, and pushed in from the edges when it fits
// neither way.

export interface Box {
  width: number;
  height: number;
}

const margin = 4;

function along(at: number, size: number, room: number): number {
  if (at + size + margin <= room) return at;
  if (at - size >= margin) return at - size;
  return Math.max(margin, room - size - margin);
}

export function placeMenu(top: number, left: number, menu: Box, window: Box): { top: number; left: number } {
  return { top: along(top, menu.height, window.height), left: along(left, menu.width, window.width) };
}

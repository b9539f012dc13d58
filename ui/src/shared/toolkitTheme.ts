// GTK's own pop-ups and dialogs (a list's menu, the file and colour choosers) take the side, light or dark, of
// the theme the page applies; the shell is told when the side changes.
import { setToolkitTheme } from "./commands";
import { onThemeSide } from "./themes";

let told: "light" | "dark" | null = null;

export function followThemeSide(): () => void {
  return onThemeSide((light) => {
    const side = light ? "light" : "dark";
    if (told === side) return;
    told = side;
    setToolkitTheme(side).catch(() => {
      // Not told (outside the program there is no toolkit): the next theme tries again.
      if (told === side) told = null;
    });
  });
}

// Moves the onboarding window with the pointer, as a title bar would; the shell takes over until the button
// comes up. A refusal only means the window stays where it is.
import { startWindowDragging } from "../shared/commands";

export function startWindowDrag(): void {
  startWindowDragging().catch((error) => console.error("Failed to start dragging:", error));
}

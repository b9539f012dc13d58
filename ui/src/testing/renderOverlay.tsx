// Renders the overlay page against the fake core and waits until its configuration has loaded.
import { act, render, waitFor } from "@testing-library/react";
import type { AppConfig } from "../shared/model";
import { OverlayPage } from "../overlay/OverlayPage";
import { installFakeCore, type FakeCore } from "./fakeCore";
import { installClipboard, type ClipboardDouble } from "./overlayFixtures";

export interface OverlayUnderTest {
  core: FakeCore;
  clipboard: ClipboardDouble;
  container: HTMLElement;
}

export async function renderOverlay(config: AppConfig): Promise<OverlayUnderTest> {
  const core = installFakeCore(window, config);
  const clipboard = installClipboard();
  const { container } = render(<OverlayPage />);
  await waitFor(() => {
    if (!container.querySelector(".kestrova-overlay")) throw new Error("still loading");
  });
  await settle();
  return { core, clipboard, container };
}

/** Lets pending bridge answers and the effects they cause run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 6; i++) await act(async () => await Promise.resolve());
}

/** Sends one key press to the window, as the overlay's keyboard hears it. */
export async function press(code: string, key: string, modifiers: KeyboardEventInit = {}): Promise<KeyboardEvent> {
  const event = new KeyboardEvent("keydown", { code, key, bubbles: true, cancelable: true, ...modifiers });
  await act(async () => {
    window.dispatchEvent(event);
  });
  await settle();
  return event;
}

// Entry of the browser suite's injected script: installs a fake core before the page loads and leaves it
// on window.__kestrovaFakeCore for the test to drive with page.evaluate.
import type { AppConfig } from "../shared/model";
import { FakeCore } from "./fakeCore";

declare global {
  interface Window {
    __kestrovaFakeCoreInit?: { config?: AppConfig };
    __kestrovaFakeCore?: FakeCore;
  }
}

window.__kestrovaFakeCore = new FakeCore(window, window.__kestrovaFakeCoreInit?.config).install();

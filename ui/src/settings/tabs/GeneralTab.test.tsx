import { act, fireEvent, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Update } from "../../shared/bridge";
import { defaultConfig } from "../../testing/fakeCore";
import { renderSettingsTab, settleTab } from "../../testing/renderSettingsTab";
import { GeneralTab } from "./GeneralTab";
import { useUpdateFlow, type UpdateService } from "./updateFlow";

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (r: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A self-update service whose every answer the test gives by hand. */
function fakeService() {
  const checks: Deferred<Update | null>[] = [];
  const installs: Deferred<void>[] = [];
  const restarts: Deferred<void>[] = [];
  const closed: string[] = [];
  const update = (version: string): Update => ({
    version,
    downloadAndInstall: () => {
      const d = deferred<void>();
      installs.push(d);
      return d.promise;
    },
    close: async () => void closed.push(version),
  });
  const service: UpdateService = {
    check: () => {
      const d = deferred<Update | null>();
      checks.push(d);
      return d.promise;
    },
    relaunch: () => {
      const d = deferred<void>();
      restarts.push(d);
      return d.promise;
    },
  };
  return { service, checks, installs, restarts, closed, update };
}

const flush = () => act(async () => await Promise.resolve());

describe("update steps", () => {
  it("checks, offers the version, installs once and restarts", async () => {
    const f = fakeService();
    const { result } = renderHook(() => useUpdateFlow(f.service));
    expect(result.current.state.phase).toBe("idle");
    await act(async () => void result.current.check());
    expect(result.current.state.phase).toBe("checking");
    // A second click while checking starts nothing.
    await act(async () => void result.current.check());
    expect(f.checks).toHaveLength(1);
    await act(async () => f.checks[0].resolve(f.update("0.4.0")));
    expect(result.current.state).toMatchObject({ phase: "available", offeredVersion: "0.4.0" });

    await act(async () => {
      void result.current.install();
      void result.current.install();
    });
    expect(result.current.state.phase).toBe("installing");
    expect(f.installs).toHaveLength(1);
    // A check cannot start while the installation runs.
    await act(async () => void result.current.check());
    expect(f.checks).toHaveLength(1);
    await act(async () => f.installs[0].resolve());
    await flush();
    expect(f.restarts).toHaveLength(1);
    expect(result.current.state.phase).toBe("installing");
  });

  it.each(["check", "download and install", "restart"])("ends in error when the %s fails", async (step) => {
    const f = fakeService();
    const { result } = renderHook(() => useUpdateFlow(f.service));
    await act(async () => void result.current.check());
    if (step === "check") {
      await act(async () => f.checks[0].reject("Could not fetch the update manifest"));
    } else {
      await act(async () => f.checks[0].resolve(f.update("0.4.0")));
      await act(async () => void result.current.install());
      if (step === "download and install") {
        await act(async () => f.installs[0].reject("signature refused"));
      } else {
        await act(async () => f.installs[0].resolve());
        await flush();
        await act(async () => f.restarts[0].reject("cannot start the program"));
      }
    }
    expect(result.current.state.phase).toBe("error");
    expect(result.current.state.update).toBeNull();
    // Installing again needs a new check.
    const installs = f.installs.length;
    await act(async () => void result.current.install());
    expect(f.installs).toHaveLength(installs);
  });

  it("a check that finds nothing after an offer drops the held update", async () => {
    const f = fakeService();
    const { result } = renderHook(() => useUpdateFlow(f.service));
    await act(async () => void result.current.check());
    await act(async () => f.checks[0].resolve(f.update("0.4.0")));
    await act(async () => void result.current.check());
    await act(async () => f.checks[1].resolve(null));
    expect(result.current.state.phase).toBe("up-to-date");
    expect(result.current.state.update).toBeNull();
    expect(f.closed).toEqual(["0.4.0"]);
  });
});

describe("General tab", () => {
  beforeEach(() => {
    window.__KESTROVA_SERVERS__ = { reportAddress: "http://127.0.0.1:9/api/ping", updateChecks: true };
  });
  afterEach(() => {
    delete window.__KESTROVA_SERVERS__;
  });

  it("claims no report and no update check in a build that has neither", () => {
    delete window.__KESTROVA_SERVERS__;
    const tab = renderSettingsTab(<GeneralTab />, { ...defaultConfig(), analytics_enabled: true });
    const usage = screen.getByRole("checkbox", { name: "Share anonymous usage data" });
    expect(usage).not.toBeChecked();
    expect(usage).toBeDisabled();
    expect(screen.getByRole("note")).toHaveTextContent("This build has no report address: it sends nothing.");
    expect(screen.queryByText(/^What we collect/)).toBeNull();
    expect(screen.getByRole("button", { name: "Check for Updates" })).toBeDisabled();
    expect(screen.getByRole("status")).toHaveTextContent("This build has no update service");
    expect(tab.scheduled).toEqual([]);
  });

  it("shows the switches from the copy and writes true or false, never null", () => {
    const tab = renderSettingsTab(<GeneralTab />, { ...defaultConfig(), pin_enabled: null, analytics_enabled: null });
    const pin = screen.getByRole("checkbox", { name: "Always open pinned" });
    const usage = screen.getByRole("checkbox", { name: "Share anonymous usage data" });
    expect(pin).not.toBeChecked();
    expect(usage).toBeChecked();
    fireEvent.click(pin);
    fireEvent.click(pin);
    fireEvent.click(usage);
    expect(tab.scheduled.map((c) => [c.pin_enabled, c.analytics_enabled])).toEqual([
      [true, null],
      [false, null],
      [false, false],
    ]);
    expect(screen.getByText("Kestrova v0.3.2")).toHaveClass("app-version");
  });

  it("goes through the phases on the platform services and shows their texts", async () => {
    const tab = renderSettingsTab(<GeneralTab />, defaultConfig());
    tab.core.respond("plugin:updater|check", () => ({ rid: 7, version: "0.4.0" }));
    fireEvent.click(screen.getByRole("button", { name: "Check for Updates" }));
    expect(screen.getByRole("button", { name: "Checking..." })).toBeDisabled();
    await settleTab();
    expect(screen.getByRole("status")).toHaveTextContent("Update available: v0.4.0");

    tab.core.failNext("plugin:updater|download_and_install", "the package's signature does not verify");
    fireEvent.click(screen.getByRole("button", { name: "Install & Restart" }));
    expect(screen.getByRole("button", { name: "Installing..." })).toBeDisabled();
    expect(screen.getByRole("status")).toHaveTextContent("Installing update...");
    await settleTab();
    expect(screen.getByRole("status")).toHaveTextContent("Could not check for updates.");
    expect(screen.queryByRole("button", { name: "Install & Restart" })).toBeNull();
    expect(tab.core.callsOf("plugin:updater|download_and_install")).toEqual([{ rid: 7 }]);
    expect(tab.core.restarted).toBe(false);

    fireEvent.click(screen.getByRole("button", { name: "Check for Updates" }));
    await settleTab();
    fireEvent.click(screen.getByRole("button", { name: "Install & Restart" }));
    await settleTab();
    expect(tab.core.restarted).toBe(true);
  });

  it("shows an offered version with one v, whether the manifest wrote one or not", async () => {
    const tab = renderSettingsTab(<GeneralTab />, defaultConfig());
    tab.core.respond("plugin:updater|check", () => ({ rid: 8, version: "v0.3.10" }));
    fireEvent.click(screen.getByRole("button", { name: "Check for Updates" }));
    await settleTab();
    expect(screen.getByRole("status")).toHaveTextContent(/^Update available: v0\.3\.10$/);
  });

  it("quits the program from its Quit button", async () => {
    const tab = renderSettingsTab(<GeneralTab />, defaultConfig());
    fireEvent.click(screen.getByRole("button", { name: "Quit Kestrova" }));
    await settleTab();
    expect(tab.core.quitAsked).toBe(true);
  });

  it("opens the maker's pages with the default program; the privacy link does not navigate", () => {
    const tab = renderSettingsTab(<GeneralTab />, defaultConfig());
    const link = screen.getByRole("link", { name: "Privacy details" });
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Support Kestrova" }));
    fireEvent.click(screen.getByRole("button", { name: "Subscribe to Updates" }));
    return vi.waitFor(() => {
      const urls = tab.core.opened.map((o) => o.target);
      expect(urls).toHaveLength(3);
      expect(urls[0]).toMatch(/^https:\/\/.+\/privacy$/);
      expect(urls[2]).toMatch(/#newsletter$/);
    });
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../testing/fakeCore";
import { callPartLength, callParts, checkForUpdate, eventChannel, invoke, listen, openPath, openUrl, relaunch } from "./bridge";
import { heldRecordLength } from "./heldRecords";

let core: FakeCore;
beforeEach(() => {
  core = installFakeCore(window);
});
afterEach(() => {
  delete (window as { webkit?: unknown }).webkit;
});

describe("invoke", () => {
  it("sends the name and arguments and resolves with the decoded answer", async () => {
    core.respond("run_command_cmd", ({ command }) => `ran ${String(command)}`);
    await expect(invoke("run_command_cmd", { command: "echo hi" })).resolves.toBe("ran echo hi");
    await expect(invoke("get_config")).resolves.toMatchObject({ hotkey: "Ctrl+Space", pages: [] });
    await expect(invoke("hide_overlay")).resolves.toBeNull();
    expect(core.calls.map((c) => c.name)).toEqual(["run_command_cmd", "get_config", "hide_overlay"]);
    expect(core.callsOf("run_command_cmd")).toEqual([{ command: "echo hi" }]);
  });

  it.each([
    ["an Error", new Error("Failed to write file: denied")],
    ["a plain text", "Failed to write file: denied"],
  ])("rejects with the plain failure text when the shell rejects with %s", async (_, reason) => {
    window.webkit = { messageHandlers: { kestrova: { postMessage: () => Promise.reject(reason) } } };
    await expect(invoke("export_pages_cmd")).rejects.toBe("Failed to write file: denied");
  });

  it("passes the core's own failure texts on", async () => {
    core.failNext("update_hotkey", "Failed to register page hotkey 'Ctrl+1': taken");
    await expect(invoke("update_hotkey", { hotkey: "Ctrl+1" })).rejects.toBe(
      "Failed to register page hotkey 'Ctrl+1': taken",
    );
    await expect(invoke("no_such_command")).rejects.toBe("Command no_such_command not found");
  });

  it("rejects with a text when no core is there", async () => {
    delete (window as { webkit?: unknown }).webkit;
    await expect(invoke("get_config")).rejects.toEqual(expect.any(String));
  });
});

describe("long calls", () => {
  it("go in parts that never split a surrogate pair and join to the whole text", () => {
    const text = "ab\u{1F600}cd\u{1F600}\u{1F600}e";
    for (const length of [2, 3, 4, 5]) {
      const parts = callParts(text, length);
      expect(parts.join("")).toBe(text);
      for (const part of parts.slice(0, -1)) {
        const last = part.charCodeAt(part.length - 1);
        expect(last >= 0xd800 && last <= 0xdbff).toBe(false);
      }
    }
    expect(callParts("short")).toEqual(["short"]);
  });

  it("send a call longer than a part as numbered parts, answered by the last", async () => {
    const sent: string[] = [];
    window.webkit = {
      messageHandlers: {
        kestrova: {
          postMessage: (m: string) => {
            sent.push(m);
            return Promise.resolve(m.startsWith("\u00011 2 3 ") ? '"done"' : "null");
          },
        },
      },
    };
    // Not a record (a list): it goes in the call itself.
    const lines = ["x".repeat(callPartLength * 2)];
    await expect(invoke("save_config_cmd", { config: { lines } })).resolves.toBe("done");
    expect(sent.map((m) => m.slice(0, 7))).toEqual(["\u00011 0 3 ", "\u00011 1 3 ", "\u00011 2 3 "]);
    const whole = sent.map((m) => m.slice(7)).join("");
    expect(whole.startsWith("\u0003")).toBe(true);
    expect(JSON.parse(whole.slice(1))).toEqual({ cmd: "save_config_cmd", args: { config: { lines } } });
  });

  it("reach the fake core whole", async () => {
    const config = await invoke<Record<string, unknown>>("get_config");
    const theme = "t".repeat(callPartLength * 2 + 5);
    await invoke("save_config_cmd", { config: { ...config, theme } });
    await expect(invoke("get_config")).resolves.toMatchObject({ theme });
  });
});

describe("big records", () => {
  const image = (n: number) => ({
    id: `img-${n}`,
    name: `Picture ${n}`,
    content: `data:image/png;base64,${String(n).repeat(heldRecordLength)}`,
    description: "",
    content_type: "image",
    col: n,
    row: 0,
    col_span: 1,
    row_span: 1,
  });
  const configWith = (...snippets: unknown[]) => ({ hotkey: "Ctrl+Space", pages: [{ id: "p", name: "P", snippets }] });

  it("are handed over once and named after, and the core gets the whole configuration", async () => {
    const sent: string[] = [];
    const post = core.handle.bind(core);
    core.handle = (m: string) => {
      sent.push(m);
      return post(m);
    };
    const config = configWith(image(1), { id: "s", name: "small", content: "hi" });
    await invoke("save_config_cmd", { config });
    await invoke("save_config_cmd", { config: { ...config, theme: "nord" } });
    expect(sent.map((m) => m.slice(0, 4))).toEqual(["\u0002p1 ", '\u0003{"c', '\u0003{"c']);
    expect(sent[2]).toContain("\u0002p1\u0003");
    expect(sent[2].length).toBeLessThan(heldRecordLength);
    expect(core.config).toEqual({ ...config, theme: "nord" });
  });

  it("in a configuration from the core are put back before listeners hear it, and let go of when dropped", async () => {
    const seen = vi.fn();
    listen("config-changed", seen);
    const record = image(1);
    const dispatch = (detail: unknown) => window.dispatchEvent(new CustomEvent(eventChannel, { detail }));
    dispatch({ event: "config-changed", payload: configWith({ "\u0002": "c1" }), held: { add: { c1: record }, drop: [] } });
    dispatch({ event: "config-changed", payload: configWith({ "\u0002": "c1" }), held: { add: {}, drop: [] } });
    dispatch({ event: "config-changed", payload: configWith(), held: { add: {}, drop: ["c1"] } });
    expect(seen.mock.calls).toEqual([[configWith(record)], [configWith(record)], [configWith()]]);
    await vi.waitFor(() => expect(core.lettingGo).toEqual(["c1"]));
    // Named once more after it was let go of: nobody hears that.
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    dispatch({ event: "config-changed", payload: configWith({ "\u0002": "c1" }), held: { add: {}, drop: [] } });
    expect(seen).toHaveBeenCalledTimes(3);
    expect(error).toHaveBeenCalled();
  });

  it("in an answer that comes as an event resolve its call, and a call names them after", async () => {
    const record = image(2);
    core.respond("get_config", () => configWith(record));
    const post = core.handle.bind(core);
    core.handle = async (m: string) => {
      if (!m.includes('"get_config"')) return post(m);
      window.dispatchEvent(
        new CustomEvent(eventChannel, {
          detail: { answer: 7, payload: configWith({ "\u0002": "c5" }), held: { add: { c5: record }, drop: [] } },
        }),
      );
      return "\u00027";
    };
    const config = await invoke<ReturnType<typeof configWith>>("get_config");
    expect(config).toEqual(configWith(record));
    core.heldTexts.set("c5", JSON.stringify(record));
    const sent: string[] = [];
    core.handle = (m: string) => {
      sent.push(m);
      return post(m);
    };
    await invoke("save_config_cmd", { config: { ...config, theme: "nord" } });
    expect(sent).toHaveLength(1);
    expect(sent[0]).toContain("\u0002c5\u0003");
    expect(core.config).toEqual({ ...configWith(record), theme: "nord" });
  });
});

describe("listen", () => {
  it("delivers only its own event until unlistened", () => {
    const seen = vi.fn();
    const unlisten = listen("pin-changed", seen);
    core.emit("pin-changed", true);
    core.emit("request-hide");
    unlisten();
    core.emit("pin-changed", false);
    expect(seen.mock.calls).toEqual([[true]]);
  });

  it("tells the core what it subscribes to, and when it no longer does", async () => {
    const unlistenPin = listen("pin-changed", vi.fn());
    const unlistenConfig = listen("config-changed", vi.fn());
    await vi.waitFor(() => expect([...core.subscriptions.values()]).toEqual(["pin-changed", "config-changed"]));
    unlistenPin();
    await vi.waitFor(() => expect([...core.subscriptions.values()]).toEqual(["config-changed"]));
    unlistenConfig();
    await vi.waitFor(() => expect(core.subscriptions.size).toBe(0));
    // Not among the page's own calls.
    expect(core.calls).toEqual([]);
  });

  it("broadcasts a saved configuration back as config-changed", async () => {
    const seen = vi.fn();
    listen("config-changed", seen);
    const config = await invoke<{ theme: string }>("get_config");
    await invoke("save_config_cmd", { config: { ...config, theme: "nord" } });
    expect(seen).toHaveBeenCalledWith(expect.objectContaining({ theme: "nord" }));
  });
});

describe("platform services", () => {
  it("opens addresses and paths with the default program", async () => {
    await openUrl("https://example.com");
    await openPath("/home/user/notes.txt");
    expect(core.opened).toEqual([
      { kind: "url", target: "https://example.com" },
      { kind: "path", target: "/home/user/notes.txt" },
    ]);
  });

  it("checks, installs and restarts", async () => {
    await expect(checkForUpdate()).resolves.toBeNull();
    core.respond("plugin:updater|check", () => ({ rid: 7, version: "0.4.0" }));
    const update = await checkForUpdate();
    expect(update?.version).toBe("0.4.0");
    await update?.downloadAndInstall();
    await relaunch();
    expect(core.callsOf("plugin:updater|download_and_install")).toEqual([{ rid: 7 }]);
    expect(core.restarted).toBe(true);
  });
});

// An in-memory core for tests: answers the commands and platform calls the pages make over the bridge,
// and broadcasts events as the real core does. Vitest installs it into jsdom's window; the browser suite
// injects it into Chromium before the page's own scripts run.
import type { AppConfig } from "../shared/model";

export interface FakeCall {
  name: string;
  args: Record<string, unknown>;
}

type Responder = (args: Record<string, unknown>, core: FakeCore) => unknown;

export function defaultConfig(): AppConfig {
  return {
    hotkey: "Ctrl+Space",
    pages: [],
    theme: "kestrova",
    custom_theme: null,
    saved_themes: [],
    page_hotkeys: {},
    pin_enabled: false,
    overlay_shortcuts: { pin_toggle: "P", page_picker: "Tab", screenshot: "S", open_settings: "O", search: "/" },
    added_library_pages: [],
    onboarding_completed: false,
    analytics_enabled: null,
    install_id: "00000000-0000-4000-8000-000000000000",
    install_date: "2025-01-01",
    last_ping_date: null,
    personas_selected: null,
    usage_tracking_enabled: null,
  };
}

const loneSurrogate = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
// The engine's own check where it has one: a 30 MB image in a save costs it nothing.
const hasLoneSurrogate = (text: string) => {
  const wellFormed = (text as { isWellFormed?: () => boolean }).isWellFormed;
  return wellFormed ? !wellFormed.call(text) : loneSurrogate.test(text);
};

const clone = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

export class FakeCore {
  config: AppConfig;
  pinned = false;
  overlayVisible = false;
  /** Whether the desktop's system tray shows the icon. */
  trayShown = true;
  quitAsked = false;
  liveEnabled = false;
  /** What the core says went wrong with config.json, as get_config_notices answers it. */
  configNotices: unknown[] = [];
  clipboardHistory: unknown[] = [];
  liveValues: Record<string, unknown> = {};
  liveKeys = new Map<string, string>();
  snippetUses: { pageId: string; snippetId: string }[] = [];
  usageStats: unknown = null;
  opened: { kind: "url" | "path"; target: string }[] = [];
  /** Texts copied as secrets. */
  secretCopies: string[] = [];
  richCopies: { text: string; html: string }[] = [];
  /** The side GTK's own pop-ups were last told to take. */
  toolkitTheme: string | null = null;
  /** What check_file_to_open_cmd answers for a path, over an answer that asks nothing. */
  fileChecks: Record<string, Record<string, unknown>> = {};
  exported: { pagesJson: string; defaultFilename: string }[] = [];
  restarted = false;
  /** Every call in the order it arrived, with its decoded arguments. */
  readonly calls: FakeCall[] = [];

  private readonly overrides = new Map<string, Responder>();
  private readonly failures = new Map<string, string[]>();

  constructor(
    private readonly target: Window,
    config: AppConfig = defaultConfig(),
  ) {
    this.config = clone(config);
  }

  /** Broadcasts an event the way the core does. */
  emit(event: string, payload: unknown = null): void {
    this.target.dispatchEvent(new (this.target as Window & typeof globalThis).CustomEvent("kestrova:event", { detail: { event, payload: clone(payload) } }));
  }

  /** Replaces the answer of one command (or platform call) for the rest of the test. */
  respond(name: string, responder: Responder): void {
    this.overrides.set(name, responder);
  }

  /** Makes the next call of a command fail with this text. */
  failNext(name: string, text: string): void {
    this.failures.set(name, [...(this.failures.get(name) ?? []), text]);
  }

  callsOf(name: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.name === name).map((c) => c.args);
  }

  /** The texts of the big records the page has handed over, by id. */
  readonly heldTexts = new Map<string, string>();
  /** What get_hotkey_failures answers. */
  hotkeyFailures: { main: string | null; pages: Record<string, string> } = { main: null, pages: {} };

  /** The ids of the records the page has let go of. */
  readonly lettingGo: string[] = [];

  /** The events the page has subscribed to through the bridge, by subscription id. */
  readonly subscriptions = new Map<number, string>();
  private nextSubscription = 1;

  private async subscription(cmd: string, args: Record<string, unknown>): Promise<string> {
    await Promise.resolve();
    if (cmd === "plugin:event|unlisten") {
      this.subscriptions.delete(Number(args.eventId));
      return "null";
    }
    const id = this.nextSubscription++;
    this.subscriptions.set(id, String(args.event));
    return String(id);
  }

  /** The body of the shell's message handler: one JSON text in, the JSON text of the answer out. */
  async handle(message: string): Promise<string> {
    if (message.startsWith("\u0001")) {
      // A long call in parts, as the bridge sends it: gathered until the last.
      const [, index, count] = message.slice(1).split(" ", 3).map(Number);
      const header = message.indexOf(" ", message.indexOf(" ", message.indexOf(" ") + 1) + 1);
      if (index === 0) this.parts = [];
      this.parts.push(message.slice(header + 1));
      if (index < count - 1) return "null";
      message = this.parts.join("");
      this.parts = [];
    }
    // Big records as the bridge hands them over, then names them; the fake never names any of its own.
    if (message.startsWith("\u0002")) {
      const space = message.indexOf(" ");
      this.heldTexts.set(message.slice(1, space), message.slice(space + 1));
      return "null";
    }
    if (message.startsWith("\u0004")) {
      this.lettingGo.push(...message.slice(1).split(" "));
      return "null";
    }
    if (message.startsWith("\u0003")) {
      // eslint-disable-next-line no-control-regex -- the markers around a held text's id are control characters
      message = message.slice(1).replace(/\u0002([^\u0003]*)\u0003/g, (_, id: string) => {
        const text = this.heldTexts.get(id);
        if (text === undefined) throw new Error(`invalid IPC message: the call names a record the core does not hold (${id})`);
        return text;
      });
    }
    // The core's reader takes only valid Unicode: a text with half a surrogate pair fails the whole call.
    let wellFormed = true;
    const parsed = JSON.parse(message, (key: string, value: unknown) => {
      if (hasLoneSurrogate(key) || (typeof value === "string" && hasLoneSurrogate(value))) wellFormed = false;
      return value;
    }) as { cmd: string; args?: Record<string, unknown> };
    if (!wellFormed) throw new Error("invalid IPC message");
    const { cmd, args = {} } = parsed;
    // The bridge's own subscriptions are kept apart from the pages' calls.
    if (cmd === "plugin:event|listen" || cmd === "plugin:event|unlisten") return this.subscription(cmd, args);
    this.calls.push({ name: cmd, args });
    // The real core answers asynchronously; so does the fake, so pages cannot rely on ordering it lacks.
    await Promise.resolve();
    const failure = this.failures.get(cmd)?.shift();
    if (failure !== undefined) throw new Error(failure);
    const responder = this.overrides.get(cmd) ?? this.commands[cmd];
    if (!responder) throw new Error(`Command ${cmd} not found`);
    const answer = await responder(args, this);
    return JSON.stringify(answer ?? null);
  }

  /** Puts `window.webkit.messageHandlers.kestrova` in place, as the shell's document-start script does. */
  install(): this {
    const handlers = { kestrova: { postMessage: (message: string) => this.handle(message) } };
    Object.defineProperty(this.target, "webkit", { value: { messageHandlers: handlers }, configurable: true, writable: true });
    return this;
  }

  private parts: string[] = [];

  private readonly commands: Record<string, Responder> = {
    get_config: () => this.config,
    get_config_notices: () => this.configNotices,
    start_config_afresh: () => {
      this.configNotices = this.configNotices.filter((n) => (n as { kind?: string }).kind !== "unreadable");
      this.emit("config-notices", this.configNotices);
      return "config.json.unreadable.1";
    },
    save_config_cmd: ({ config }) => {
      this.config = clone(config as AppConfig);
      this.emit("config-changed", this.config);
      return null;
    },
    update_hotkey: () => null,
    get_hotkey_failures: () => this.hotkeyFailures,
    open_settings: () => null,
    tray_shown: () => this.trayShown,
    quit_app: () => {
      this.quitAsked = true;
      return null;
    },
    hide_overlay: () => {
      this.overlayVisible = false;
      return null;
    },
    set_pinned: ({ pinned }) => {
      this.pinned = pinned === true;
      this.emit("pin-changed", this.pinned);
      return null;
    },
    complete_onboarding: () => null,
    get_clipboard_history: () => this.clipboardHistory,
    restore_clipboard_item: ({ index }) => {
      if (typeof index !== "number" || index >= this.clipboardHistory.length) throw new Error("item no longer available");
      return null;
    },
    clear_clipboard_history: () => {
      this.clipboardHistory = [];
      this.emit("clipboard-changed");
      return null;
    },
    get_live_values: () => this.liveValues,
    set_live_enabled: ({ enabled }) => {
      this.liveEnabled = enabled === true;
      return null;
    },
    test_live_spec: () => ({ raw: null, value: null, error: "No test answer configured" }),
    has_live_key: ({ keyId }) => this.liveKeys.has(String(keyId)),
    set_live_key: ({ keyId, key }) => {
      this.liveKeys.set(String(keyId), String(key));
      return null;
    },
    delete_live_key: ({ keyId }) => {
      this.liveKeys.delete(String(keyId));
      return null;
    },
    record_snippet_use: ({ pageId, snippetId }) => {
      if (this.config.usage_tracking_enabled === false) return null;
      this.snippetUses.push({ pageId: String(pageId), snippetId: String(snippetId) });
      this.emit("usage-recorded");
      return null;
    },
    get_usage_stats: () => this.usageStats,
    clear_usage_history: () => {
      this.snippetUses = [];
      return null;
    },
    export_pages_cmd: ({ pagesJson, defaultFilename }) => {
      this.exported.push({ pagesJson: String(pagesJson), defaultFilename: String(defaultFilename) });
      return `/home/user/${String(defaultFilename)}`;
    },
    import_pages_cmd: () => {
      throw new Error("Import cancelled");
    },
    pick_file_cmd: () => null,
    pick_folder_cmd: () => null,
    run_command_cmd: () => "",
    // The shell's picture of the page: here the theme's background at the rectangle's size, where there is a canvas.
    "plugin:webview|snapshot": ({ width, height }) => {
      const canvas = document.createElement("canvas");
      canvas.width = Math.round(Number(width) * devicePixelRatio);
      canvas.height = Math.round(Number(height) * devicePixelRatio);
      const ctx = canvas.getContext("2d");
      if (!ctx) throw new Error("the page could not be captured: no canvas");
      ctx.fillStyle = getComputedStyle(document.documentElement).getPropertyValue("--bg-primary") || "#000";
      ctx.fillRect(0, 0, canvas.width, canvas.height);
      return canvas.toDataURL("image/png");
    },
    "plugin:window|set_theme": ({ value }) => {
      this.toolkitTheme = String(value);
      return null;
    },
    // The core writes the system clipboard, which the page's tests see as the navigator's.
    copy_rich_text_cmd: async ({ text, html }) => {
      this.richCopies.push({ text: String(text), html: String(html) });
      await navigator.clipboard.writeText(String(text));
      return null;
    },
    copy_secret_cmd: ({ text }) => {
      this.secretCopies.push(String(text));
      return null;
    },
    check_file_to_open_cmd: ({ path }) => ({ needsAsking: false, outsideHome: false, executable: false, program: null, ...this.fileChecks[String(path)], path: String(path) }),
    "plugin:opener|open_url": ({ url }) => {
      this.opened.push({ kind: "url", target: String(url) });
      return null;
    },
    "plugin:opener|open_path": ({ path }) => {
      this.opened.push({ kind: "path", target: String(path) });
      return null;
    },
    "plugin:updater|check": () => null,
    "plugin:updater|download_and_install": () => null,
    "plugin:resources|close": () => null,
    "plugin:process|restart": () => {
      this.restarted = true;
      return null;
    },
  };
}

export function installFakeCore(target: Window = window, config?: AppConfig): FakeCore {
  return new FakeCore(target, config).install();
}

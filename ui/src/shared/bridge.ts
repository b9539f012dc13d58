// The one way a page reaches the core.
//
// Calls go to the shell's script message handler "kestrova" as the JSON text {"cmd": name, "args": {...}};
// the reply is the JSON text of the answer, and a failure rejects with the failure text. Platform services
// use the same channel under "plugin:<service>|<operation>" names, which the shell checks against the
// window's permission list.
//
// Events: the core evaluates, in every page,
//   window.dispatchEvent(new CustomEvent("kestrova:event", { detail: {"event": name, "payload": value} }))
// so a page that has not subscribed yet simply does not hear it. An event whose payload is large (1 MiB or more)
// goes only to the pages whose subscription has reached the core ("plugin:event|listen").
//
// Big records cross once (heldRecords.ts): calls go as "\u0003<call text>" naming the records the core holds,
// after the messages that hand new ones over, and a configuration from the core ("config-changed", the answer
// to get_config) comes with "held" in its event, which is put back together here before any listener hears it.
// Such an answer comes as an event {"answer": n, ...} ahead of the reply "\u0002<n>" that names it.

import { type Held, HeldRecords } from "./heldRecords";
import { jsonText } from "./jsonText";

export const eventChannel = "kestrova:event";

interface ScriptMessageHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { kestrova?: ScriptMessageHandler } };
  }
}

export interface CoreEventDetail {
  event: string;
  payload: unknown;
}

interface HeldDetail {
  event?: string;
  answer?: number;
  payload: unknown;
  held: Held;
}

function handler(): ScriptMessageHandler {
  const h = window.webkit?.messageHandlers?.kestrova;
  if (!h) throw "The Kestrova core is not reachable from this page";
  return h;
}

function failureText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

// A call text longer than this goes in parts, one message each ("\u0001<id> <index> <count> " and the part):
// the core takes each message on its main thread, and a whole 40 MB configuration taken in one would hold it
// for a large part of a second. Every part but the last is answered at once; the last answers the call.
export const callPartLength = 1 << 20;
let longCalls = 0;

/** The parts of a long call text: none ends in half a surrogate pair, so each is whole text of its own. */
export function callParts(text: string, partLength = callPartLength): string[] {
  const parts: string[] = [];
  for (let at = 0; at < text.length; ) {
    let end = Math.min(at + partLength, text.length);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && end - at > 1 && last >= 0xd800 && last <= 0xdbff) end -= 1;
    parts.push(text.slice(at, end));
    at = end;
  }
  return parts;
}

function post(text: string): Promise<unknown> {
  const h = handler();
  if (text.length <= callPartLength) return h.postMessage(text);
  const id = ++longCalls;
  const parts = callParts(text);
  const message = (i: number) => `\u0001${id} ${i} ${parts.length} ${parts[i]}`;
  for (let i = 0; i < parts.length - 1; i++) h.postMessage(message(i)).catch(() => undefined);
  return h.postMessage(message(parts.length - 1));
}

const held = new HeldRecords();
// Answers that came as events, until their replies take them.
const heldAnswers = new Map<number, unknown>();
// The failure of a call that names a record the core does not hold (it has started over).
const notHeldFailure = "invalid IPC message: the call names a record the core does not hold";

function letGo(ids: string[]): void {
  if (ids.length > 0) post(`\u0004${ids.join(" ")}`).catch(() => undefined);
}

// Registered as the module loads, before any listener of the page: they hear the configuration whole.
window.addEventListener(eventChannel, (e: Event) => {
  const detail = (e as CustomEvent<HeldDetail | null>).detail;
  if (!detail || typeof detail !== "object" || !("held" in detail)) return;
  let payload: unknown;
  try {
    payload = held.putBack(detail.payload, detail.held);
  } catch (error) {
    // Not what the core sent: nobody hears it (an answer's call then fails).
    console.error(error);
    e.stopImmediatePropagation();
    return;
  }
  letGo(detail.held.drop);
  if (typeof detail.answer === "number") {
    heldAnswers.set(detail.answer, payload);
    e.stopImmediatePropagation();
    return;
  }
  detail.payload = payload;
});

/** Calls a command of the core; resolves with its JSON answer, rejects with the plain failure text. */
export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  let reply: unknown;
  try {
    const call = jsonText({ cmd: name, args }, held);
    for (const { id, message } of call.handOvers) post(message).catch(() => held.notHeld(id));
    reply = await post(`\u0003${call.text as string}`);
  } catch (reason) {
    const text = failureText(reason);
    if (text.startsWith(notHeldFailure)) held.startOver();
    throw text;
  }
  if (reply === undefined || reply === null || reply === "") return null as T;
  if (typeof reply !== "string") return reply as T;
  if (reply.startsWith("\u0002")) {
    const n = Number(reply.slice(1));
    if (!heldAnswers.has(n)) throw `Unreadable answer to ${name}`;
    const answer = heldAnswers.get(n);
    heldAnswers.delete(n);
    return answer as T;
  }
  try {
    return JSON.parse(reply) as T;
  } catch {
    throw `Unreadable answer to ${name}`;
  }
}

export type UnlistenFn = () => void;

const ignore = () => null;

/**
 * Hears an event of the core without telling the core, for a small event a page must hear from its very start.
 * A page's first call to the core is what lets the events that waited for it go out, so a subscription made
 * early and alone (which is a call) would let them go before the page's other listeners are there.
 */
export function hear<T = unknown>(event: string, handle: (payload: T) => void): UnlistenFn {
  const onEvent = (e: Event) => {
    const detail = (e as CustomEvent<CoreEventDetail>).detail;
    if (detail && detail.event === event) handle(detail.payload as T);
  };
  window.addEventListener(eventChannel, onEvent);
  return () => window.removeEventListener(eventChannel, onEvent);
}

/** Subscribes to an event of the core; the handler gets the payload. Gives the function that unsubscribes. */
export function listen<T = unknown>(event: string, handle: (payload: T) => void): UnlistenFn {
  const stopHearing = hear(event, handle);
  // The core is told too: an event with a large payload (a whole configuration) goes only to the pages that
  // subscribed to it, so the others need not parse it.
  const subscription = invoke<number>("plugin:event|listen", { event }).catch(ignore);
  return () => {
    stopHearing();
    void subscription.then((eventId) => {
      if (eventId !== null) void invoke("plugin:event|unlisten", { event, eventId }).catch(ignore);
    });
  };
}

/** The DOM event the core dispatches in every page before the program ends (the tray's Quit, a restart). */
export const beforeExitChannel = "kestrova:before-exit";

export interface BeforeExitDetail {
  /** The program ends once every promise handed here has settled, or when its short deadline has passed. */
  waitFor(work: Promise<unknown>): void;
}

/** Runs `flush` before the program ends; the program waits (briefly) for the promise it gives. */
export function onBeforeExit(flush: () => Promise<unknown>): UnlistenFn {
  const onEvent = (e: Event) => {
    const detail = (e as CustomEvent<BeforeExitDetail>).detail;
    const work = flush();
    if (detail && typeof detail.waitFor === "function") detail.waitFor(work);
  };
  window.addEventListener(beforeExitChannel, onEvent);
  return () => window.removeEventListener(beforeExitChannel, onEvent);
}

// Opening with the default program. The shell admits only "mailto:", "tel:", "http://" and "https://"
// addresses; any path.

export function openUrl(url: string): Promise<void> {
  return invoke<void>("plugin:opener|open_url", { url });
}

export function openPath(path: string): Promise<void> {
  return invoke<void>("plugin:opener|open_path", { path });
}

// Self-update and restart: permitted to the settings window only.

export interface Update {
  /** The offered version text. */
  version: string;
  /** Downloads the package, checks its signature and installs it. */
  downloadAndInstall(): Promise<void>;
  /** Lets the core drop the update it holds for this page. */
  close(): Promise<void>;
}

interface UpdateMetadata {
  rid: number;
  version: string;
}

/** Asks the update endpoint; null when no newer version is offered. */
export async function checkForUpdate(): Promise<Update | null> {
  const found = await invoke<UpdateMetadata | null>("plugin:updater|check");
  if (!found) return null;
  return {
    version: found.version,
    downloadAndInstall: () => invoke<void>("plugin:updater|download_and_install", { rid: found.rid }),
    close: () => invoke<void>("plugin:resources|close", { rid: found.rid }),
  };
}

/** Ends the program and starts it again. */
export function relaunch(): Promise<void> {
  return invoke<void>("plugin:process|restart");
}

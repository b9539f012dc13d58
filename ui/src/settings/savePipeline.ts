// How the settings window writes its copy of the configuration: an edit is written 300 ms after the last one
// (schedule), or at once (saveNow) for changes the core must hold before a following call; whatever is still
// waiting is written when the page goes away (flush), and before the program ends the writes on their way are
// answered too (beforeExit). The writes' echoes ("config-changed") are told apart from changes made elsewhere
// (ownWrites.ts), and a write that failed leaves its edit waiting for the next write.
import type { AppConfig } from "../shared/model";
import { forgetWrite, matchEcho, noteWrite } from "./ownWrites";

export const autosaveDelayMs = 300;

export interface SaveTarget {
  /** The core's write. */
  write(config: AppConfig): Promise<void>;
  /** The window's copy now. */
  copy(): AppConfig | null;
  /** Makes `next` the window's copy. */
  replaceCopy(next: AppConfig): void;
  /** Whether a write of an edit is under way (the "Saving..." sign). */
  busy(saving: boolean): void;
  /** A write failed; the edit waits for the next one. */
  failed(error: unknown): void;
}

export class SavePipeline {
  private pending: AppConfig | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  // Writes whose echo has not come back yet, oldest first.
  private readonly outstanding: AppConfig[] = [];
  private writesSent = 0;
  // Writes the core has not answered yet.
  private readonly inFlight = new Set<Promise<unknown>>();

  constructor(
    private readonly target: SaveTarget,
    private readonly delayMs = autosaveDelayMs,
  ) {}

  /** Takes the edit into the copy and writes it once no other edit follows within the delay. */
  schedule(next: AppConfig): void {
    this.target.replaceCopy(next);
    this.pending = next;
    this.cancelTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      const pending = this.pending;
      this.pending = null;
      if (pending) void this.persist(pending);
    }, this.delayMs);
  }

  /** Takes the edit into the copy and writes it at once; resolves when the write has finished, never rejects. */
  async saveNow(next: AppConfig): Promise<void> {
    this.target.replaceCopy(next);
    // The copy already holds any scheduled edit, so cancelling its write loses nothing.
    this.pending = null;
    this.cancelTimer();
    await this.persist(next);
  }

  /** Writes back the configuration as the migration of the first load left it. */
  async writeBack(loaded: AppConfig): Promise<void> {
    const sent = (this.writesSent += 1);
    noteWrite(this.outstanding, loaded);
    try {
      await this.target.write(loaded);
    } catch (error) {
      this.saveFailed(loaded, sent, error);
    }
  }

  /** Writes the edit still waiting for its timer at once (the page goes away); a failure is let be. */
  flush(): Promise<void> {
    this.cancelTimer();
    const pending = this.pending;
    this.pending = null;
    return pending ? this.target.write(pending).catch(() => {}) : Promise.resolve();
  }

  /** The flush and every write still on its way: the program ends once they are answered. */
  beforeExit(): Promise<unknown> {
    return Promise.allSettled([...this.inFlight, this.flush()]);
  }

  /** Whether a "config-changed" payload is to be taken into the copy, rather than an echo of the copy's own. */
  admits(payload: AppConfig | null | undefined): boolean {
    // The window's own newer edit wins; it is written when its timer fires.
    if (this.pending !== null || !payload) return false;
    const echo = matchEcho(this.outstanding, payload);
    // A newer write is on its way, and the copy holds it already.
    if (echo.kind === "older") return false;
    // The copy is what was written: nothing to draw again.
    return !(echo.kind === "newest" && echo.written === this.target.copy());
  }

  private async persist(next: AppConfig): Promise<void> {
    this.target.busy(true);
    const sent = (this.writesSent += 1);
    noteWrite(this.outstanding, next);
    const call = this.target.write(next);
    this.inFlight.add(call);
    try {
      await call;
    } catch (error) {
      this.saveFailed(next, sent, error);
    } finally {
      this.inFlight.delete(call);
    }
    this.target.busy(false);
  }

  // A write the core refused or could not make is shown, and the edit waits again for the next write (a later
  // edit, an immediate write, or the flush when the page goes away), unless a newer write that holds it has gone
  // out meanwhile.
  private saveFailed(written: AppConfig, sent: number, error: unknown): void {
    console.error("Failed to save:", error);
    forgetWrite(this.outstanding, written);
    if (sent === this.writesSent && this.pending === null) this.pending = this.target.copy() ?? written;
    this.target.failed(error);
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}

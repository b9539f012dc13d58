import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppConfig } from "../shared/model";
import { defaultConfig } from "../testing/fakeCore";
import { SavePipeline } from "./savePipeline";

const delay = 300;

/** A core whose writes are answered by hand, and the window's copy. */
function setUp() {
  const writes: { config: AppConfig; answer(error?: string): void }[] = [];
  const state = { copy: null as AppConfig | null, busy: [] as boolean[], failures: [] as unknown[] };
  const pipeline = new SavePipeline(
    {
      write: (config) =>
        new Promise<void>((resolve, reject) =>
          writes.push({ config, answer: (error) => (error === undefined ? resolve() : reject(error)) }),
        ),
      copy: () => state.copy,
      replaceCopy: (next) => (state.copy = next),
      busy: (saving) => state.busy.push(saving),
      failed: (error) => state.failures.push(error),
    },
    delay,
  );
  return { pipeline, writes, state };
}

const edit = (theme: string): AppConfig => ({ ...defaultConfig(), theme });

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the settings window's save pipeline", () => {
  it("takes each edit into the copy at once and writes only the last one, a delay after it", async () => {
    const { pipeline, writes, state } = setUp();
    pipeline.schedule(edit("a"));
    vi.advanceTimersByTime(delay - 1);
    pipeline.schedule(edit("b"));
    expect(state.copy?.theme).toBe("b");
    vi.advanceTimersByTime(delay - 1);
    expect(writes).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(writes.map((w) => w.config.theme)).toEqual(["b"]);
    writes[0].answer();
    await vi.runAllTimersAsync();
    expect(state.busy).toEqual([true, false]);
  });

  it("writes at once on saveNow, cancelling the scheduled write, and never rejects", async () => {
    const { pipeline, writes, state } = setUp();
    pipeline.schedule(edit("a"));
    const saved = pipeline.saveNow(edit("b"));
    writes[0].answer("disk full");
    await expect(saved).resolves.toBeUndefined();
    vi.advanceTimersByTime(delay);
    expect(writes.map((w) => w.config.theme)).toEqual(["b"]);
    expect(state.failures).toEqual(["disk full"]);
  });

  it("tells the echoes of its own writes from changes made elsewhere", async () => {
    const { pipeline, writes, state } = setUp();
    const first = edit("a");
    const second = edit("b");
    void pipeline.saveNow(first);
    void pipeline.saveNow(second);
    // The first write's echo while the second is on its way: the copy already holds more.
    expect(pipeline.admits(structuredClone(first))).toBe(false);
    // The newest write's echo, and the copy is what was written.
    expect(pipeline.admits(structuredClone(second))).toBe(false);
    expect(pipeline.admits(edit("elsewhere"))).toBe(true);
    expect(pipeline.admits(null)).toBe(false);
    // An edit waiting for its timer wins over anything that comes meanwhile.
    pipeline.schedule(edit("c"));
    expect(pipeline.admits(edit("elsewhere"))).toBe(false);
    expect(state.copy?.theme).toBe("c");
    for (const w of writes) w.answer();
  });

  it("keeps a failed edit waiting for the next write, unless a newer write holds it", async () => {
    const { pipeline, writes, state } = setUp();
    const failed = pipeline.saveNow(edit("a"));
    writes[0].answer("refused");
    await failed;
    expect(state.failures).toEqual(["refused"]);
    // Waiting again: a change from elsewhere does not replace it, and the flush writes it.
    expect(pipeline.admits(edit("elsewhere"))).toBe(false);
    const flushed = pipeline.flush();
    writes[1].answer();
    await flushed;
    expect(writes.map((w) => w.config.theme)).toEqual(["a", "a"]);

    const older = pipeline.saveNow(edit("b"));
    const newer = pipeline.saveNow(edit("c"));
    writes[2].answer("refused");
    await older;
    // The newer write holds the edit: nothing waits, so a flush writes nothing.
    await pipeline.flush();
    expect(writes).toHaveLength(4);
    writes[3].answer();
    await newer;
  });

  it("before the program ends, writes the waiting edit and waits for the writes on their way", async () => {
    const { pipeline, writes } = setUp();
    void pipeline.saveNow(edit("a"));
    pipeline.schedule(edit("b"));
    let done = false;
    void pipeline.beforeExit().then(() => (done = true));
    expect(writes.map((w) => w.config.theme)).toEqual(["a", "b"]);
    writes[1].answer("refused");
    await vi.runAllTimersAsync();
    expect(done).toBe(false);
    writes[0].answer();
    await vi.runAllTimersAsync();
    expect(done).toBe(true);
  });

  it("writes the migrated configuration back as one of its own writes", async () => {
    const { pipeline, writes, state } = setUp();
    const loaded = edit("migrated");
    state.copy = loaded;
    const back = pipeline.writeBack(loaded);
    writes[0].answer();
    await back;
    expect(pipeline.admits(structuredClone(loaded))).toBe(false);
    expect(state.busy).toEqual([]);
  });
});

// Cell content worked out in a worker: the code markup is highlight.js's own and Markdown draws as react-markdown draws it on
// the page, each text is asked for once, the worker ends when idle, a failed worker falls back to the page,
// and the overlay draws a configuration only once its shown page's cells are worked out.
import { act, render, renderHook } from "@testing-library/react";
import hljs from "highlight.js/lib/common";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { configWith, page, snippet } from "../testing/overlayFixtures";
import type { ContentWork } from "./contentWork";
import { markdownDrawing } from "./markdownDrawing";

/** A worker that answers only when told to, with highlight.js run here. */
class FakeWorker {
  static made: FakeWorker[] = [];
  onmessage: ((e: { data: readonly unknown[] }) => void) | null = null;
  onerror: ((e: { message: string; preventDefault(): void }) => void) | null = null;
  posted: ContentWork[] = [];
  terminated = false;

  constructor() {
    FakeWorker.made.push(this);
  }

  postMessage(work: ContentWork) {
    this.posted.push(work);
  }

  terminate() {
    this.terminated = true;
  }

  /** Answers the oldest message. */
  answer() {
    const { kind, texts } = this.posted.shift()!;
    this.onmessage?.({ data: kind === "code" ? texts.map((code) => hljs.highlightAuto(code).value) : texts.map(markdownDrawing) });
  }

  fail() {
    this.onerror?.({ message: "no worker here", preventDefault: () => undefined });
  }
}

const python = 'def greet(name):\n    return f"Hello {name}"';
const sql = "SELECT id, name FROM users WHERE active = 1;";
const shell = "grep -rn 'TODO' src | wc -l";
const markupOf = (code: string) => hljs.highlightAuto(code).value;
/** Markup as the document holds it once set (quotes in text come back unescaped). */
const drawn = (markup: string) => {
  const el = document.createElement("code");
  el.innerHTML = markup;
  return el.innerHTML;
};

async function freshModule() {
  vi.resetModules();
  return import("./highlight");
}

beforeEach(() => {
  FakeWorker.made = [];
  vi.stubGlobal("Worker", FakeWorker);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("highlighting in a worker", () => {
  it("asks one worker for each text once, gives highlight.js's markup and ends the worker once idle", async () => {
    vi.useFakeTimers();
    const { highlightAhead, knownMarkup, workerIdleMs } = await freshModule();
    const first = highlightAhead([python, sql, python]);
    const second = highlightAhead([sql, shell]);
    expect(FakeWorker.made).toHaveLength(1);
    const [worker] = FakeWorker.made;
    // The text already on its way is not asked for again.
    expect(worker.posted).toEqual([
      { kind: "code", texts: [python, sql] },
      { kind: "code", texts: [shell] },
    ]);
    worker.answer();
    await first;
    expect(knownMarkup(python)).toBe(markupOf(python));
    expect(knownMarkup(shell)).toBeUndefined();
    worker.answer();
    await second;
    expect([sql, shell].map(knownMarkup)).toEqual([sql, shell].map(markupOf));

    vi.advanceTimersByTime(workerIdleMs - 1);
    expect(worker.terminated).toBe(false);
    // Known texts are not asked for again, and keep the worker from neither starting nor ending.
    await highlightAhead([python]);
    vi.advanceTimersByTime(1);
    expect(worker.terminated).toBe(true);
    void highlightAhead(["x = 1"]);
    expect(FakeWorker.made).toHaveLength(2);
  });

  it("falls back to highlighting on the page when the worker fails, with the same markup", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { highlightAhead, knownMarkup } = await freshModule();
    const asked = highlightAhead([python]);
    FakeWorker.made[0].fail();
    await asked;
    expect(FakeWorker.made[0].terminated).toBe(true);
    expect(knownMarkup(python)).toBe(markupOf(python));
    // No new worker is tried after one failed.
    await highlightAhead([sql]);
    expect(FakeWorker.made).toHaveLength(1);
    expect(knownMarkup(sql)).toBe(markupOf(sql));
  });

  it("draws a text not asked for ahead plain at first, then keeps the last markup until the new one comes", async () => {
    const { useHighlighted } = await freshModule();
    const code = 'if (a < b) print("x")';
    const { result, rerender } = renderHook(({ text }) => useHighlighted(text), { initialProps: { text: code } });
    expect(result.current).toBe("if (a &lt; b) print(&quot;x&quot;)");
    await act(async () => FakeWorker.made[0].answer());
    expect(result.current).toBe(markupOf(code));
    rerender({ text: sql });
    expect(result.current).toBe(markupOf(code));
    await act(async () => FakeWorker.made[0].answer());
    expect(result.current).toBe(markupOf(sql));
  });
});

describe("Markdown drawn in the worker", () => {
  it("draws as react-markdown draws the same text on the page", async () => {
    const texts = [
      "## Notes &amp; more &copy; &ThickSpace;x &notanentity; &#x26;\nline two\nline three",
      "[home](https://example.org) [run](javascript:alert(1)) <b>raw</b> ![pic](kestrova-picture://a)",
      "- `#22c55e` and `rgba(1, 2, 3, 0.5)`\n- **bold** _it_\n\n```js\nconst a = 1;\n```",
      "3. third\n4. fourth\n\n> quoted\\\nhard break\n\n---\n\n[t](https://example.org \"a title\") ![alt](x.png \"pic\")",
      "<https://example.org> <!-- hidden --> <div>block</div>\n\n| a | b |\n|---|---|\n| 1 | 2 |",
    ];
    // Each of them is drawn from the worker's drawing, not handed back to react-markdown.
    expect(texts.every((text) => markdownDrawing(text) !== null)).toBe(true);
    const { renderMarkdown } = await import("./markdown");
    const onPage = texts.map((text) => render(renderMarkdown(text)).container.innerHTML);
    vi.resetModules();
    const fresh = await import("./markdown");
    const asked = fresh.parseMarkdownAhead(texts);
    expect(FakeWorker.made).toHaveLength(1);
    FakeWorker.made[0].answer();
    await asked;
    const { parsedMarkdown } = await import("./contentWork");
    expect(texts.every((text) => parsedMarkdown.results.has(text))).toBe(true);
    expect(texts.map((text) => render(fresh.renderMarkdown(text)).container.innerHTML)).toEqual(onPage);
    // Each tree went to its drawing, and a text drawn is not asked for again.
    expect(texts.some((text) => parsedMarkdown.results.has(text))).toBe(false);
    expect(fresh.parseMarkdownAhead(texts)).toBeUndefined();
  });
});

describe("the overlay", () => {
  it("takes each configuration once its shown page's code is highlighted, in the order they came", async () => {
    vi.resetModules();
    const { renderOverlay, settle } = await import("../testing/renderOverlay");
    const first = page({ name: "Code", snippets: [snippet({ id: "c", content: python, content_type: "code" })] });
    const drawing = renderOverlay(configWith([first]));
    await settle();
    // Nothing is drawn before the worker answers.
    expect(document.querySelector(".kestrova-overlay")).toBeNull();
    const [worker] = FakeWorker.made;
    await act(async () => worker.answer());
    const { core } = await drawing;
    const code = () => document.querySelector(".code-cell code.hljs")!.innerHTML;
    expect(code()).toBe(drawn(markupOf(python)));

    // An edit with a new code text, then a rename right after it: the rename waits for the edit.
    const edited = { ...first, snippets: [snippet({ id: "c", content: sql, content_type: "code" })] };
    act(() => core.emit("config-changed", configWith([edited])));
    act(() => core.emit("config-changed", configWith([{ ...edited, name: "Renamed" }])));
    await settle();
    expect(code()).toBe(drawn(markupOf(python)));
    expect(document.querySelector(".page-title")?.textContent).toBe("Code");
    await act(async () => worker.answer());
    await settle();
    expect(code()).toBe(drawn(markupOf(sql)));
    expect(document.querySelector(".page-title")?.textContent).toBe("Renamed");
  });
});

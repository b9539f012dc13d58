// Cell content worked out in a worker: code highlighting (automatic language detection) and the parse of
// Markdown. Detection compiles the patterns of all the languages and tries every one of them on each text,
// and the Markdown parser builds and drops a great many small objects: the script engine keeps the memory
// such work took for as long as the page lives, tens of megabytes for a few milliseconds a text. A worker's
// memory goes when the worker ends, a few seconds after its last text. Where there is no worker (or it
// cannot start), the same work runs on the page.
import { ContentCache } from "./contentCache";
import { markdownDrawing, type DrawnNode } from "./markdownDrawing";

export type ContentWork = { kind: "code" | "markdown"; texts: readonly string[] };

// How long a worker with nothing to do stays: a burst of edits, or of keys in the placeholder dialog, is
// worked on by one worker rather than one each.
export const workerIdleMs = 5000;

type Worked = (work: ContentWork) => Promise<readonly unknown[]>;

interface Waiting {
  resolve(results: readonly unknown[]): void;
  reject(error: unknown): void;
}

/** One worker at a time, made when texts come and ended once it has been idle for `workerIdleMs`. */
function inWorker(): Worked {
  let worker: Worker | null = null;
  let idle: ReturnType<typeof setTimeout> | undefined;
  // Answers come in the order of the requests.
  const waiting: Waiting[] = [];
  const end = (error?: unknown) => {
    worker?.terminate();
    worker = null;
    for (const w of waiting.splice(0)) w.reject(error ?? new Error("content worker ended"));
  };
  const start = () => {
    const made = new Worker(new URL("./contentWorker.ts", import.meta.url));
    made.onmessage = (e: MessageEvent<readonly unknown[]>) => {
      waiting.shift()?.resolve(e.data);
      if (waiting.length === 0) idle = setTimeout(() => end(), workerIdleMs);
    };
    made.onerror = (e) => {
      e.preventDefault();
      end(new Error(`content worker failed: ${e.message}`));
    };
    return made;
  };
  return (work) =>
    new Promise((resolve, reject) => {
      clearTimeout(idle);
      worker ??= start();
      waiting.push({ resolve, reject });
      worker.postMessage(work);
    });
}

const onPage: Worked = async ({ kind, texts }) => {
  // The parser is the page's own already (markdownLinks.ts); highlight.js is loaded only for this.
  if (kind === "markdown") return texts.map(markdownDrawing);
  const { default: hljs } = await import("highlight.js/lib/common");
  return texts.map((code) => hljs.highlightAuto(code).value);
};

let worker: Worked | null = typeof Worker === "undefined" ? null : inWorker();

async function worked(work: ContentWork): Promise<readonly unknown[]> {
  if (worker) {
    try {
      return await worker(work);
    } catch (error) {
      console.error("Cell content is worked out on the page from now on:", error);
      worker = null;
    }
  }
  return onPage(work);
}

/** Results of one kind of work, kept by text, each text asked for once however often it is wanted. */
class WorkedAhead<T> {
  readonly results = new ContentCache<T>(1024);
  // The texts asked for and not yet answered, with the answer that brings them.
  private readonly inFlight = new Map<string, Promise<void>>();

  constructor(private readonly kind: ContentWork["kind"]) {}

  /** Works out the texts not yet known; settles once all of them are. */
  ahead(texts: Iterable<string>): Promise<void> {
    const unknown = [...new Set(texts)].filter((text) => !this.results.has(text));
    const wanted = unknown.filter((text) => !this.inFlight.has(text));
    const answers = unknown.flatMap((text) => this.inFlight.get(text) ?? []);
    if (wanted.length > 0) {
      const answer = worked({ kind: this.kind, texts: wanted })
        .then((results) => wanted.forEach((text, i) => this.results.set(text, results[i] as T)))
        .finally(() => wanted.forEach((text) => this.inFlight.delete(text)));
      for (const text of wanted) this.inFlight.set(text, answer);
      answers.push(answer);
    }
    return Promise.all(answers).then(() => undefined);
  }

  /** Asks for the texts not known yet; there is nothing to wait for when none is missing. */
  missing(texts: readonly string[]): Promise<void> | undefined {
    return texts.every((text) => this.results.has(text)) ? undefined : this.ahead(texts);
  }

  /** The result for a text, no longer kept here. */
  take(text: string): T | undefined {
    const result = this.results.find(text);
    this.results.delete(text);
    return result;
  }
}

/** Highlighted markup of code texts. */
export const highlighted = new WorkedAhead<string>("code");
/** The drawings of Markdown texts (null: drawn by react-markdown), each taken by the cell it was made for. */
export const parsedMarkdown = new WorkedAhead<DrawnNode[] | null>("markdown");

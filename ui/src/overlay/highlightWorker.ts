// The worker that highlights code texts for the page (highlight.ts): each message is a list of texts, each
// answer their markup in the same order.
import hljs from "highlight.js/lib/common";

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<readonly string[]>) => void) | null;
  postMessage(markup: readonly string[]): void;
};

scope.onmessage = (e) => scope.postMessage(e.data.map((code) => hljs.highlightAuto(code).value));

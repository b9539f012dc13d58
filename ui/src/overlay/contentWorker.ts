// The worker that works out cell content for the page (contentWork.ts): each message names a kind of work and
// its texts, each answer gives the results in the same order.
import hljs from "highlight.js/lib/common";
import { markdownDrawing } from "./markdownDrawing";
import type { ContentWork } from "./contentWork";

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<ContentWork>) => void) | null;
  postMessage(results: readonly unknown[]): void;
};

scope.onmessage = ({ data: { kind, texts } }) =>
  scope.postMessage(kind === "code" ? texts.map((code) => hljs.highlightAuto(code).value) : texts.map(markdownDrawing));

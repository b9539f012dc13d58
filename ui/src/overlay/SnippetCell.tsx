// One snippet's cell: its frame, classes and tooltip, and the face drawn for its content type.
import { memo, useContext, useLayoutEffect, useRef, type CSSProperties, type MouseEvent, type ReactNode } from "react";
import { LiveTick } from "./liveTick";
import { cellPrefix, isLightSwatch, shortenPath, shortenUrl } from "../shared/cellDisplay";
import { countdownText } from "../shared/countdown";
import { isCssColor } from "../shared/cssColor";
import { PictureByAddress } from "../shared/pictureByAddress";
import type { PlacedSnippet } from "../shared/grid";
import type { LiveEntry, Snippet } from "../shared/model";
import { labelMatches } from "./hints";
import { useHighlighted } from "./highlight";
import { ExternalLinkIcon, FolderIcon, LockIcon, TerminalIcon } from "./icons";
import { LiveCell } from "./LiveCell";
import { isShellOpenedClick, MarkdownContent } from "./markdown";
import { hasPlaceholders } from "./placeholders";
import { ShowcaseText } from "./ShowcaseText";

export interface SnippetCellProps {
  placed: PlacedSnippet;
  onCopy(snippet: Snippet): void;
  copied: boolean;
  running: boolean;
  isPlaceholderActive: boolean;
  hintLabel: string | undefined;
  hintBuffer: string;
  liveEntry: LiveEntry | undefined;
}

export function sizeClassFor(colSpan: number, rowSpan: number): string {
  const area = colSpan * rowSpan;
  if (area <= 1) return "size-small";
  return area >= 4 ? "size-large" : "size-medium";
}

const typeClasses: Record<string, string> = {
  image: "image-cell",
  color: "color-cell",
  link: "link-cell",
  code: "code-cell",
  file: "file-cell",
  countdown: "countdown-cell",
  secret: "secret-cell",
  command: "command-cell",
  live: "live-cell",
};

const typeTooltips: Record<string, string> = {
  image: "Click to copy image",
  color: "Click to copy color code",
  link: "Click to open link",
  file: "Click to open file/folder",
  countdown: "Click to copy countdown message",
  secret: "Click to copy secret",
  code: "Click to copy code",
  command: "Click to run command and copy output",
  live: "Click to copy the value",
};

function fillsPlaceholders(s: Snippet): boolean {
  return (s.content_type === "text" || s.content_type === "code") && hasPlaceholders(s.content);
}

function tooltipFor(s: Snippet): string | undefined {
  // What a click runs is shown whole, whatever the description says it does.
  if (s.content_type === "command") return s.imported ? `Imported, not yet confirmed — runs: ${s.content}` : s.content;
  if (s.content_type === "file" && s.imported) return `Imported, not yet confirmed — opens: ${s.content}`;
  if (s.description !== "") return s.description;
  const byType = typeTooltips[s.content_type];
  if (byType) return byType;
  if (s.content_type === "text" && hasPlaceholders(s.content)) return "Click to fill placeholders";
  return undefined;
}

// Cells drawn together are measured together: every height is read first, then every mark is set, so a
// whole page costs one layout instead of one per cell. A body drawn from a cut content always goes on.
const toMeasure = new Map<HTMLElement, boolean>();

function measureOverflow(): void {
  const marks = [...toMeasure].map(([el, cut]) => [el, cut || el.scrollHeight > el.clientHeight] as const);
  toMeasure.clear();
  for (const [el, overflowing] of marks) el.classList.toggle("overflowing", overflowing);
}

/**
 * Marks a text or code body whose content is taller than its box; measured once per content. The class is
 * set on the element itself, so the measurement costs no second drawing of the grid.
 */
function useOverflowMark(content: string, cut: boolean) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    if (toMeasure.size === 0) queueMicrotask(measureOverflow);
    toMeasure.set(el, cut);
    return () => {
      toMeasure.delete(el);
    };
  }, [content, cut]);
  return ref;
}

// Only the beginning of a long content is highlighted, parsed and laid out (cellPrefix).
const CodeBody = memo(function CodeBody({ content }: { content: string }) {
  const { text, cut } = cellPrefix(content, "code");
  const ref = useOverflowMark(text, cut);
  const markup = useHighlighted(text);
  return (
    <div ref={ref} className="snippet-code">
      <pre>
        <code className="hljs" dangerouslySetInnerHTML={{ __html: markup }} />
      </pre>
    </div>
  );
});

const TextBody = memo(function TextBody({ content }: { content: string }) {
  const { text, cut } = cellPrefix(content, "text");
  const ref = useOverflowMark(text, cut);
  return (
    <div ref={ref} className="snippet-content">
      <MarkdownContent content={text} />
    </div>
  );
});

interface FaceProps {
  snippet: Snippet;
  large: boolean;
  small: boolean;
  running: boolean;
  liveEntry: LiveEntry | undefined;
}

function NameLine({ snippet, large, icon, className }: { snippet: Snippet; large: boolean; icon?: ReactNode; className?: string }) {
  const classes = ["snippet-name", large && "large", className].filter(Boolean).join(" ");
  return (
    <div className={classes}>
      {snippet.imported && <span className="imported-badge">Imported</span>}
      <span className="snippet-name-text">{snippet.name}</span>
      {icon && <span className="type-icon">{icon}</span>}
    </div>
  );
}

function Description({ snippet, small }: { snippet: Snippet; small: boolean }) {
  if (snippet.description === "" || small) return null;
  return <div className="snippet-description">{snippet.description}</div>;
}

/** A countdown's text, worked out again at each of the page's seconds. */
function CountdownText({ target }: { target: string }) {
  useContext(LiveTick);
  const { text, urgency } = countdownText(target);
  return <div className={`snippet-countdown countdown-${urgency}`}>{text}</div>;
}

const faces: Record<string, (p: FaceProps) => ReactNode> = {
  showcase: ({ snippet }) => <ShowcaseText content={cellPrefix(snippet.content, "text").text} />,
  color: ({ snippet, large }) => {
    const ink = isLightSwatch(snippet.content) ? "color-cell-dark" : "color-cell-light";
    return (
      <>
        <NameLine snippet={snippet} large={large} className={ink} />
        <div className={`color-cell-code ${ink}`}>{snippet.content.toUpperCase()}</div>
      </>
    );
  },
  link: ({ snippet, large, small }) => (
    <>
      <NameLine snippet={snippet} large={large} icon={<ExternalLinkIcon />} />
      <div className="snippet-link-url">{shortenUrl(snippet.content)}</div>
      <Description snippet={snippet} small={small} />
    </>
  ),
  code: ({ snippet, large, small }) => (
    <>
      <NameLine snippet={snippet} large={large} />
      <CodeBody content={snippet.content} />
      <Description snippet={snippet} small={small} />
    </>
  ),
  file: ({ snippet, large, small }) => (
    <>
      <NameLine snippet={snippet} large={large} icon={<FolderIcon />} />
      <div className="snippet-file-path">{shortenPath(snippet.content)}</div>
      <Description snippet={snippet} small={small} />
    </>
  ),
  countdown: ({ snippet, large }) => (
    <>
      <NameLine snippet={snippet} large={large} />
      <CountdownText target={snippet.content} />
    </>
  ),
  command: ({ snippet, large, small, running }) => (
    <>
      <NameLine snippet={snippet} large={large} icon={<TerminalIcon />} />
      <div className="snippet-command-content" tabIndex={0} title={snippet.content}>
        <span className="snippet-command-prompt">&gt;</span>
        {cellPrefix(snippet.content, "code").text}
      </div>
      {running && <div className="snippet-command-running">Running...</div>}
      <Description snippet={snippet} small={small} />
    </>
  ),
  live: ({ snippet, large, liveEntry }) => <LiveCell snippet={snippet} entry={liveEntry} isLarge={large} />,
  secret: ({ snippet, large, small }) => (
    <>
      <NameLine snippet={snippet} large={large} icon={<LockIcon />} />
      <div className="snippet-secret-mask">••••••••</div>
      <Description snippet={snippet} small={small} />
    </>
  ),
  image: ({ snippet, large, small }) => (
    <>
      <NameLine snippet={snippet} large={large} />
      <div className="snippet-image">
        <PictureByAddress src={snippet.content} alt={snippet.name} />
      </div>
      <Description snippet={snippet} small={small} />
    </>
  ),
};

/** Whether a cell of this type draws its content as Markdown (and so copies it as drawn). */
export function drawnAsMarkdown(type: string): boolean {
  return !Object.hasOwn(faces, type);
}

function TextFace({ snippet, large, small }: FaceProps) {
  return (
    <>
      <NameLine snippet={snippet} large={large} />
      {snippet.content_type === "text" && hasPlaceholders(snippet.content) && <span className="placeholder-badge">{"{ }"}</span>}
      <TextBody content={snippet.content} />
      <Description snippet={snippet} small={small} />
    </>
  );
}

function HintBadge({ label, buffer }: { label: string; buffer: string }) {
  const matching = labelMatches(label, buffer);
  return (
    <div className={matching ? "hint-badge hint-badge-active" : "hint-badge"}>
      {[...label].map((ch, i) => (
        <span key={i} className={matching && i < buffer.length ? "hint-char-matched" : undefined}>
          {ch}
        </span>
      ))}
    </div>
  );
}

// Countdowns and live cells take the page's seconds tick themselves (LiveTick).
function sameCell(prev: SnippetCellProps, next: SnippetCellProps): boolean {
  return (Object.keys(next) as (keyof SnippetCellProps)[]).every((key) => Object.is(prev[key], next[key]));
}

/** Drawn again only when its own props change, not at every drawing of the page around it. */
export const SnippetCell = memo(function SnippetCell(props: SnippetCellProps) {
  const { placed, onCopy, copied, running, isPlaceholderActive, hintLabel, hintBuffer, liveEntry } = props;
  const { snippet, col, row, colSpan, rowSpan } = placed;
  const type = snippet.content_type;
  const area = colSpan * rowSpan;
  const large = area >= 4;
  const small = area === 1;
  const matching = labelMatches(hintLabel, hintBuffer);

  const classes = [
    "snippet-cell",
    sizeClassFor(colSpan, rowSpan),
    copied && "copied",
    type === "text" && snippet.content.includes("\n") && "multiline",
    typeClasses[type],
    fillsPlaceholders(snippet) && "has-placeholders",
    isPlaceholderActive && "placeholder-active",
    hintBuffer !== "" && !matching && "hint-dimmed",
    matching && "hint-matching",
    type === "showcase" && "showcase",
  ]
    .filter(Boolean)
    .join(" ");

  const style: CSSProperties = { gridColumn: `${col + 1} / span ${colSpan}`, gridRow: `${row + 1} / span ${rowSpan}` };
  if (type === "color" && isCssColor(snippet.content)) style.backgroundColor = snippet.content;

  const onClick = (e: MouseEvent<HTMLDivElement>) => {
    // A Ctrl/Shift-click on a link inside the text opens that link instead.
    if (isPlaceholderActive || isShellOpenedClick(e)) return;
    onCopy(snippet);
  };

  const face = faces[type] ?? TextFace;
  return (
    <>
      <div className={classes} style={style} title={tooltipFor(snippet)} onClick={onClick} data-snippet-id={snippet.id}>
        {hintLabel !== undefined && <HintBadge label={hintLabel} buffer={hintBuffer} />}
        {face({ snippet, large, small, running, liveEntry })}
      </div>
      <CellShadow gridColumn={style.gridColumn} gridRow={style.gridRow} />
    </>
  );
}, sameCell);

/**
 * The cell's shadow at rest, drawn under every cell from a picture (cellShadows.ts); it follows the cell
 * just before it, whose marks its styles read.
 */
export function CellShadow({ gridColumn, gridRow }: Pick<CSSProperties, "gridColumn" | "gridRow">) {
  return <div className="cell-shadow" style={{ gridColumn, gridRow }} aria-hidden="true" />;
}

/** The veil over a grid that dims every cell not matching the typed hint (cells.css); the last child of the grid. */
export function HintVeil({ typing }: { typing: boolean }) {
  return <div className={typing ? "hint-veil hint-veil-on" : "hint-veil"} aria-hidden="true" />;
}

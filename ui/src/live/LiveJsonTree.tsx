// A test answer drawn as a tree whose values can be clicked to choose the field a live cell shows.

const arrayLimit = 20;
const objectLimit = 60;

export interface LiveJsonTreeProps {
  value: unknown;
  /** The path of `value`; empty at the top. */
  path: string;
  /** The live spec's current json_path. */
  selected: string | undefined;
  onPick(path: string, value: unknown): void;
}

const isBranch = (v: unknown): v is object => typeof v === "object" && v !== null;

function Leaf({ value, path, selected, onPick }: LiveJsonTreeProps) {
  return (
    <button
      type="button"
      className={selected === path ? "ge-live-json-leaf selected" : "ge-live-json-leaf"}
      onClick={() => onPick(path, value)}
    >
      {JSON.stringify(value) ?? String(value)}
    </button>
  );
}

export function LiveJsonTree(props: LiveJsonTreeProps) {
  const { value, path } = props;
  if (!isBranch(value)) return <Leaf {...props} />;

  // Large answers stay quick to draw: only the first entries of each level are listed.
  let entries: [label: string, path: string, value: unknown][];
  let total: number;
  if (Array.isArray(value)) {
    total = value.length;
    entries = value.slice(0, arrayLimit).map((v, i) => [`[${i}]`, `${path}[${i}]`, v]);
  } else {
    const all = Object.entries(value);
    total = all.length;
    entries = all.slice(0, objectLimit).map(([k, v]) => [k, path === "" ? k : `${path}.${k}`, v]);
  }
  const left = total - entries.length;

  return (
    <ul>
      {entries.map(([label, entryPath, v]) => (
        <li key={entryPath}>
          <span className="ge-live-json-key">{label}</span>
          {isBranch(v) ? (
            <LiveJsonTree {...props} value={v} path={entryPath} />
          ) : (
            <Leaf {...props} value={v} path={entryPath} />
          )}
        </li>
      ))}
      {left > 0 && <li className="ge-live-subtle">…{left} more</li>}
    </ul>
  );
}

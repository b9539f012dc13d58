// The live snippet's editor inside the snippet editor: source, key and test.
export interface LiveEditorProps {
  /** The snippet's content: the live spec as JSON text. */
  content: string;
  onChange(content: string): void;
}

export function LiveEditor(_props: LiveEditorProps) {
  return <div className="live-editor-slot" />;
}

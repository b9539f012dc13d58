// The live snippet's editor inside the snippet editor: source, key and test.
export interface LiveEditorProps {
  /** The snippet's content: the live spec as JSON text. */
  content: string;
  onChange(content: string): void;
  /** The API-key field's text, kept by the snippet editor until the snippet is saved. */
  keyDraft?: string;
  onKeyDraftChange?(text: string): void;
  /** A key is stored for the spec's key_id. */
  hasSavedKey?: boolean;
  onRemoveSavedKey?(): void;
  /** The form's name, and the way to suggest one when a preset is chosen. */
  name?: string;
  onSuggestName?(name: string): void;
}

export function LiveEditor(_props: LiveEditorProps) {
  return <div className="live-editor-slot" />;
}

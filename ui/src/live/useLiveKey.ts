// The API key side of a live snippet's form, kept by the grid editor's snippet form: the key typed and not yet
// stored, whether the system keyring holds one for the spec's key id, storing it when the form is saved (before
// the page), and removing it. The typed key lives only in this state until set_live_key takes it.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../shared/bridge";
import { parseLiveSpec, type LiveSpec } from "./liveDisplay";

/** The spec's key id; an empty one counts as none. */
export function liveKeyId(content: string): string | null {
  const id = parseLiveSpec(content)?.key_id;
  return typeof id === "string" && id !== "" ? id : null;
}

/** The spec written without its key id. */
export function withoutKeyId(spec: LiveSpec): LiveSpec {
  const { key_id: _dropped, ...rest } = spec;
  return rest as LiveSpec;
}

export interface LiveKeyHandling {
  keyDraft: string;
  setKeyDraft(key: string): void;
  hasSavedKey: boolean;
  /**
   * The key step of a save: stores the typed key under the form's key id when the form is live and both are
   * there, then empties the typed key. Resolves once done, never rejects; the page is saved after it.
   */
  saveLiveKey(contentType: string, content: string): Promise<void>;
  /** Deletes the stored key at once and gives the content without its key id (null when it has none). */
  removeSavedKey(content: string): string | null;
  /** Cancel or Escape on the form: the typed key is dropped. */
  clearKeyDraft(): void;
  /** The key props of LiveEditor for the form's content and its setter. */
  editorProps(content: string, setContent: (content: string) => void): {
    keyDraft: string;
    onKeyDraftChange(key: string): void;
    hasSavedKey: boolean;
    onRemoveSavedKey(): void;
  };
}

/** `content` and `contentType` are the form's; the keyring is asked whenever the key id changes. */
export function useLiveKey(content: string, contentType: string): LiveKeyHandling {
  const [keyDraft, setKeyDraftState] = useState("");
  const draft = useRef("");
  const [hasSavedKey, setHasSavedKey] = useState(false);
  const keyId = contentType === "live" ? liveKeyId(content) : null;

  const setKeyDraft = useCallback((key: string) => {
    draft.current = key;
    setKeyDraftState(key);
  }, []);

  useEffect(() => {
    if (keyId === null) {
      setHasSavedKey(false);
      return;
    }
    // An answer for a key id that has changed since is dropped; a rejection leaves the flag as it was.
    let current = true;
    invoke<boolean>("has_live_key", { keyId }).then(
      (has) => {
        if (current) setHasSavedKey(has === true);
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [keyId]);

  const saveLiveKey = useCallback(
    async (type: string, formContent: string) => {
      const key = draft.current.trim();
      const id = liveKeyId(formContent);
      if (type !== "live" || key === "" || id === null) return;
      try {
        await invoke("set_live_key", { keyId: id, key });
        setHasSavedKey(true);
      } catch (err) {
        console.error("Failed to save live API key:", err);
      }
      setKeyDraft("");
    },
    [setKeyDraft],
  );

  const removeSavedKey = useCallback((formContent: string) => {
    const spec = parseLiveSpec(formContent);
    const id = liveKeyId(formContent);
    if (!spec || id === null) return null;
    invoke("delete_live_key", { keyId: id }).catch(() => undefined);
    setHasSavedKey(false);
    return JSON.stringify(withoutKeyId(spec));
  }, []);

  const clearKeyDraft = useCallback(() => setKeyDraft(""), [setKeyDraft]);

  return {
    keyDraft,
    setKeyDraft,
    hasSavedKey,
    saveLiveKey,
    removeSavedKey,
    clearKeyDraft,
    editorProps: (formContent, setContent) => ({
      keyDraft,
      onKeyDraftChange: setKeyDraft,
      hasSavedKey,
      onRemoveSavedKey: () => {
        const next = removeSavedKey(formContent);
        if (next !== null) setContent(next);
      },
    }),
  };
}

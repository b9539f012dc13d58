// The snippet form inside the grid editor: the type toggle, the name, the type's own content input and the
// description, with "Place on Grid" or "Save" enabled only while the form is complete.
import { useEffect, useRef, type ClipboardEvent } from "react";
import { deleteLiveKey, hasLiveKey } from "../../shared/commands";
import { isLightSwatch, linkPattern } from "../../shared/cellDisplay";
import { joinDateTime, splitDateTime } from "../../shared/countdown";
import { PictureByAddress } from "../../shared/pictureByAddress";
import { LiveEditor } from "../../live/LiveEditor";
import { parseLiveSpec } from "../../live/liveDisplay";
import { browseFile, browseFolder } from "../filePickers";
import { pastedImage } from "./pastedImage";
import {
  contentTypes,
  defaultContent,
  fieldRows,
  isContentComplete,
  isFormComplete,
  pickerColor,
  type SnippetForm,
} from "./snippetForm";

export interface SnippetEditorProps {
  editing: boolean;
  /** The snippet being edited came in an imported page and is not yet confirmed: Save confirms it. */
  imported?: boolean;
  form: SnippetForm;
  onFormChange(form: SnippetForm): void;
  secretShown: boolean;
  onSecretShown(shown: boolean): void;
  keyDraft: string;
  onKeyDraftChange(text: string): void;
  hasSavedKey: boolean;
  onHasSavedKey(stored: boolean): void;
  onCancel(): void;
  onPlace(): void;
  onSave(): void;
  onDelete(): void;
  onReplace(): void;
}

const hints: Partial<Record<string, string>> = {
  showcase: "Text auto-sizes to fill the cell — bigger cell, bigger text",
  link: "Opens in your default browser on click",
  file: "Opens with system default application on click",
  secret: "Value is hidden in the overlay but copied on click",
  command: "Runs the command on click and copies the output to clipboard",
};

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

export function SnippetEditor(props: SnippetEditorProps) {
  const { form, editing } = props;
  const type = form.content_type;
  const formRef = useRef(form);
  formRef.current = form;
  // Two changes in one event (the live editor's content and its suggested name) build on each other.
  const change = (patch: Partial<SnippetForm>) => {
    formRef.current = { ...formRef.current, ...patch };
    props.onFormChange(formRef.current);
  };
  const setContent = (content: string) => change({ content });
  const nameRef = useRef<HTMLInputElement>(null);
  const contentRef = useRef<HTMLTextAreaElement>(null);
  const fileRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!editing) nameRef.current?.focus();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps -- only when the form opens

  // Whether a key is stored for the live spec's key id; answers for an older id are dropped.
  const keyId = type === "live" ? parseLiveSpec(form.content)?.key_id : undefined;
  const { onHasSavedKey } = props;
  useEffect(() => {
    if (typeof keyId !== "string" || keyId === "") {
      onHasSavedKey(false);
      return;
    }
    let current = true;
    hasLiveKey(keyId)
      .then((stored) => {
        if (current) onHasSavedKey(stored === true);
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [keyId, onHasSavedKey]);

  const chooseType = (next: string) => {
    if (editing && next === type) return;
    change({ content_type: next, content: defaultContent(next) });
    props.onSecretShown(false);
  };

  const takeImage = async (file: Blob) => {
    try {
      const content = await readAsDataUrl(file);
      props.onFormChange({ ...formRef.current, content_type: "image", content });
    } catch (error) {
      console.error("Failed to read image:", error);
    }
  };

  const onPaste = (e: ClipboardEvent<HTMLDivElement>) => {
    const pasted = pastedImage(e.clipboardData);
    if (pasted?.kind === "image") {
      e.preventDefault();
      void takeImage(pasted.image);
    } else if (pasted?.kind === "maybe") {
      void pasted.image.then((image) => image && takeImage(image));
    }
  };

  const insertPlaceholder = () => {
    const field = contentRef.current;
    const content = formRef.current.content;
    if (!field) {
      setContent(`${content}{{}}`);
      return;
    }
    const start = field.selectionStart ?? content.length;
    const end = field.selectionEnd ?? start;
    setContent(`${content.slice(0, start)}{{}}${content.slice(end)}`);
    requestAnimationFrame(() => {
      field.focus();
      field.setSelectionRange(start + 2, start + 2);
    });
  };

  const removeLiveKey = () => {
    const spec = parseLiveSpec(formRef.current.content);
    if (!spec || typeof spec.key_id !== "string") return;
    deleteLiveKey(spec.key_id).catch(() => {});
    props.onHasSavedKey(false);
    const { key_id: _removed, ...rest } = spec;
    setContent(JSON.stringify(rest));
  };

  const pick = (what: "file" | "folder") => {
    void (what === "file" ? browseFile() : browseFolder()).then((path) => {
      if (path !== null) setContent(path);
    });
  };

  const complete = isFormComplete(form);

  return (
    <div className="ge-form" onPaste={onPaste}>
      <h3 className="ge-form-title">{editing ? "Edit Snippet" : "New Snippet"}</h3>
      <div className="ge-content-type-toggle" role="group" aria-label="Content type">
        {contentTypes.map((t) => (
          <button
            key={t.type}
            type="button"
            className={t.type === type ? "ge-type-btn active" : "ge-type-btn"}
            aria-pressed={t.type === type}
            onClick={() => chooseType(t.type)}
          >
            {t.label}
          </button>
        ))}
      </div>
      {type !== "showcase" && (
        <input
          ref={nameRef}
          className="ge-input"
          placeholder="Name"
          aria-label="Name"
          value={form.name}
          onChange={(e) => change({ name: e.target.value })}
        />
      )}
      <ContentInput
        type={type}
        content={form.content}
        setContent={setContent}
        contentRef={contentRef}
        fileRef={fileRef}
        secretShown={props.secretShown}
        onSecretShown={props.onSecretShown}
        onImageFile={takeImage}
        onPick={pick}
        live={
          <LiveEditor
            content={form.content}
            onChange={setContent}
            keyDraft={props.keyDraft}
            onKeyDraftChange={props.onKeyDraftChange}
            hasSavedKey={props.hasSavedKey}
            onRemoveSavedKey={removeLiveKey}
            imported={props.imported}
            name={form.name}
            onSuggestName={(name) => change({ name })}
          />
        }
      />
      {(type === "text" || type === "code") && (
        <button
          type="button"
          className="ge-btn ge-btn-sm ge-placeholder-btn"
          title="Insert a {{fill-in}} placeholder at the cursor"
          onClick={insertPlaceholder}
        >
          + Placeholder <code>{"{{ }}"}</code>
        </button>
      )}
      {hints[type] && <p className="ge-hint-line">{hints[type]}</p>}
      {props.imported && type !== "live" && (
        <p className="ge-imported-note" role="note">
          From an imported page: check what it {type === "command" ? "runs" : "opens"}, then Save to confirm it.
        </p>
      )}
      {type !== "showcase" && (
        <input
          className="ge-input"
          placeholder="Description (optional)"
          aria-label="Description"
          value={form.description}
          onChange={(e) => change({ description: e.target.value })}
        />
      )}
      <div className="ge-form-buttons">
        <button type="button" className="ge-btn ge-btn-ghost" onClick={props.onCancel}>
          Cancel
        </button>
        {editing ? (
          <>
            <button type="button" className="ge-btn ge-btn-danger" onClick={props.onDelete}>
              Delete
            </button>
            <button type="button" className="ge-btn ge-btn-secondary" onClick={props.onReplace}>
              Re-place
            </button>
            <button type="button" className="ge-btn ge-btn-primary" disabled={!complete} onClick={props.onSave}>
              Save
            </button>
          </>
        ) : (
          <button type="button" className="ge-btn ge-btn-primary" disabled={!complete} onClick={props.onPlace}>
            Place on Grid
          </button>
        )}
      </div>
    </div>
  );
}

interface ContentInputProps {
  type: string;
  content: string;
  setContent(content: string): void;
  contentRef: React.RefObject<HTMLTextAreaElement | null>;
  fileRef: React.RefObject<HTMLInputElement | null>;
  secretShown: boolean;
  onSecretShown(shown: boolean): void;
  onImageFile(file: File): void;
  onPick(what: "file" | "folder"): void;
  live: React.ReactNode;
}

function ContentInput(p: ContentInputProps) {
  const { type, content, setContent } = p;
  switch (type) {
    case "text":
      return (
        <textarea
          ref={p.contentRef}
          className="ge-input ge-textarea"
          placeholder="Content (supports markdown)"
          aria-label="Content"
          rows={fieldRows(content, 2, 6)}
          value={content}
          onChange={(e) => setContent(e.target.value)}
        />
      );
    case "code":
      return (
        <textarea
          ref={p.contentRef}
          className="ge-input ge-textarea ge-code"
          placeholder="Paste code here"
          aria-label="Content"
          spellCheck={false}
          wrap="off"
          rows={fieldRows(content, 3, 8)}
          value={content}
          onChange={(e) => setContent(e.target.value)}
        />
      );
    case "showcase":
      return (
        <ContentLine placeholder="Display text (auto-sized to fill cell)" content={content} setContent={setContent} />
      );
    case "image":
      return content ? (
        <div className="ge-image-preview">
          <PictureByAddress src={content} alt="Preview" />
          <button type="button" className="ge-image-remove" title="Remove image" onClick={() => setContent("")}>
            ×
          </button>
        </div>
      ) : (
        <div
          className="ge-image-dropzone"
          role="button"
          tabIndex={0}
          onClick={() => p.fileRef.current?.click()}
          // A dropped file is not taken; without this the web engine would open it in place of the page.
          onDragOver={(e) => e.preventDefault()}
          onDrop={(e) => e.preventDefault()}
        >
          Paste an image or click to upload
          <input
            ref={p.fileRef}
            type="file"
            accept="image/*"
            hidden
            onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = "";
              if (file && file.type.startsWith("image/")) p.onImageFile(file);
            }}
          />
        </div>
      );
    case "color": {
      const complete = isContentComplete("color", content);
      const fill = complete ? content : "#808080";
      return (
        <div className="ge-color-input">
          <div
            className="ge-color-preview"
            style={{ background: fill, color: isLightSwatch(fill) ? "#1a1a1a" : "#ffffff" }}
          >
            {complete ? content.toUpperCase() : "Invalid"}
          </div>
          <div className="ge-color-row">
            <input
              type="color"
              aria-label="Color picker"
              value={pickerColor(content)}
              onChange={(e) => setContent(e.target.value)}
            />
            <ContentLine placeholder="#3b82f6" mono content={content} setContent={setContent} />
          </div>
        </div>
      );
    }
    case "link":
      return (
        <>
          <ContentLine placeholder="https://example.com" mono content={content} setContent={setContent} />
          {content !== "" && !linkPattern.test(content) && (
            <p className="ge-error-line">Enter a valid URL starting with http:// or https://</p>
          )}
        </>
      );
    case "file":
      return (
        <div className="ge-file-row">
          <ContentLine placeholder="/path/to/file or folder" mono content={content} setContent={setContent} />
          <div className="ge-file-buttons">
            <button type="button" className="ge-btn ge-btn-sm" onClick={() => p.onPick("file")}>
              Browse File
            </button>
            <button type="button" className="ge-btn ge-btn-sm" onClick={() => p.onPick("folder")}>
              Browse Folder
            </button>
          </div>
        </div>
      );
    case "countdown": {
      const { date, time } = splitDateTime(content);
      return (
        <div className="ge-countdown">
          <label className="ge-countdown-row">
            <span>Date</span>
            <span className="ge-datetime" data-unset={date ? undefined : "No date"}>
              <input
                type="date"
                className="ge-input"
                value={date}
                onChange={(e) => setContent(joinDateTime(e.target.value, time))}
              />
            </span>
          </label>
          <label className="ge-countdown-row">
            <span>
              Time <span className="ge-optional">(optional)</span>
            </span>
            <span className="ge-datetime" data-unset={time ? undefined : "No time"}>
              <input
                type="time"
                className="ge-input"
                value={time}
                onChange={(e) => setContent(joinDateTime(date, e.target.value))}
              />
            </span>
          </label>
        </div>
      );
    }
    case "secret":
      return (
        <div className="ge-secret">
          <input
            type={p.secretShown ? "text" : "password"}
            className="ge-input"
            placeholder="Secret value"
            aria-label="Content"
            autoComplete="off"
            value={content}
            onChange={(e) => setContent(e.target.value)}
          />
          <button
            type="button"
            className="ge-secret-toggle"
            title={p.secretShown ? "Hide" : "Show"}
            aria-label={p.secretShown ? "Hide" : "Show"}
            onClick={() => p.onSecretShown(!p.secretShown)}
          >
            {p.secretShown ? <EyeOff /> : <Eye />}
          </button>
        </div>
      );
    case "live":
      return <>{p.live}</>;
    case "command":
      return (
        <div className="ge-command">
          <span className="ge-command-prompt">&gt;</span>
          <ContentLine placeholder="echo Hello World" mono spellCheck={false} content={content} setContent={setContent} />
        </div>
      );
    default:
      return null;
  }
}

/** A one-line content field. */
interface ContentLineProps {
  placeholder: string;
  mono?: boolean;
  spellCheck?: boolean;
  content: string;
  setContent(content: string): void;
}

function ContentLine(p: ContentLineProps) {
  return (
    <input
      className={p.mono ? "ge-input ge-mono" : "ge-input"}
      placeholder={p.placeholder}
      aria-label="Content"
      spellCheck={p.spellCheck}
      value={p.content}
      onChange={(e) => p.setContent(e.target.value)}
    />
  );
}

function Eye() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
      <path d="M1 12s4-8 11-8 11 8 11 8-4 8-11 8-11-8-11-8z" />
      <circle cx="12" cy="12" r="3" />
    </svg>
  );
}

function EyeOff() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
      <path d="M17.94 17.94A10.07 10.07 0 0 1 12 20c-7 0-11-8-11-8a18.45 18.45 0 0 1 5.06-5.94" />
      <path d="M9.9 4.24A9.12 9.12 0 0 1 12 4c7 0 11 8 11 8a18.5 18.5 0 0 1-2.16 3.19" />
      <line x1="1" y1="1" x2="23" y2="23" />
    </svg>
  );
}

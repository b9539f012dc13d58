// The live snippet's editor inside the snippet editor: where the value comes from, its inputs or address,
// the API key, how it is shown and refreshed, and a test that shows what the cell would show.
import { cloneElement, useEffect, useId, useRef, useState, type ReactElement, type ReactNode } from "react";
import { openUrl } from "../shared/bridge";
import { testLiveSpec } from "../shared/commands";
import { formatLiveValue, friendlyLiveError, isLiveSpecComplete, parseLiveSpec, type LiveSpec } from "./liveDisplay";
import { LiveJsonTree } from "./LiveJsonTree";
import { applyLivePreset, findLivePreset, liveIntervals, newLiveSpecForPreset, type LiveKeyNeed, type LivePreset } from "./livePresets";
import { LiveSourcePicker } from "./LiveSourcePicker";
import "./liveEditor.css";

export interface LiveEditorProps {
  /** The snippet's content: the live spec as JSON text. */
  content: string;
  /** Takes the new content text. */
  onChange(content: string): void;
  /** The API key field's text, kept by the snippet form until the snippet is saved. */
  keyDraft?: string;
  onKeyDraftChange?(key: string): void;
  /** The system keyring holds a key for the live spec's key_id. */
  hasSavedKey?: boolean;
  onRemoveSavedKey?(): void;
  /** The snippet's current name. */
  name?: string;
  /** Takes a name that fits the chosen source and inputs. */
  onSuggestName?(name: string): void;
  /** It came in an imported page and is paused until the user saves it here; nothing is checked by itself. */
  imported?: boolean;
}

/** The answer of test_live_spec. */
export interface LiveTestResult {
  raw: unknown;
  value: unknown;
  error: string | null;
}

const autoTestDelayMs = 700;

const formatChoices = [
  ["number", "Number"],
  ["currency", "Money"],
  ["cents_currency", "Money, sent in cents"],
  ["text", "Text as is"],
] as const;

const editorCurrencies = ["usd", "eur", "gbp", "jpy", "chf", "cad", "aud", "inr", "amd", "rub", "brl"];

function hostOf(url: string): string {
  return url.replace(/^https?:\/\//, "").split(/[/?#]/, 1)[0];
}

function withoutKeyId(spec: LiveSpec): LiveSpec {
  const { key_id: _dropped, ...rest } = spec;
  return rest as LiveSpec;
}

function keyNeedOf(spec: LiveSpec | null, preset: LivePreset | undefined): LiveKeyNeed {
  if (spec?.preset === "custom") return "optional";
  return preset?.key ?? "none";
}

/** A captioned control; the caption names the control (and only the caption, not a select's option). */
function Field({ label, hint, children }: { label: string; hint?: ReactNode; children: ReactElement<{ id?: string }> }) {
  const id = useId();
  return (
    <div className="ge-live-field">
      <label className="ge-live-caption" htmlFor={id}>
        {label}
      </label>
      {cloneElement(children, { id })}
      {hint !== undefined && <div className="ge-live-subtle">{hint}</div>}
    </div>
  );
}

function LinkButton({ onClick, children }: { onClick(): void; children: ReactNode }) {
  return (
    <button type="button" className="ge-link-btn" onClick={onClick}>
      {children}
    </button>
  );
}

export function LiveEditor(props: LiveEditorProps) {
  const { content, onChange, name = "", onSuggestName } = props;
  // The snippet form keeps the typed key, stores it when the snippet is saved and asks the keyring whether one
  // is stored; a form that hands in no key state leaves the typed key here.
  const [ownDraft, setOwnDraft] = useState("");
  const keyDraft = props.keyDraft ?? ownDraft;
  const setKeyDraft = props.onKeyDraftChange ?? setOwnDraft;
  const hasSavedKey = props.hasSavedKey ?? false;

  const spec = parseLiveSpec(content);
  const preset = findLivePreset(spec?.preset);
  const isCustom = spec?.preset === "custom";

  const [pickerOpen, setPickerOpen] = useState(() => spec === null);
  const [checking, setChecking] = useState(false);
  const [result, setResult] = useState<LiveTestResult | null>(null);
  const [addKeyOpen, setAddKeyOpen] = useState(false);
  const testNumber = useRef(0);

  const keyNeed = keyNeedOf(spec, preset);
  const keyAtHand = keyDraft.trim() !== "" || hasSavedKey;
  const keyMissing = keyNeed === "required" && !keyAtHand;

  const write = (next: LiveSpec) => {
    setResult(null);
    onChange(JSON.stringify(next));
  };

  const followsSuggestion = () =>
    name.trim() === "" || (spec !== null && preset !== undefined && preset.suggestName(spec.params ?? {}) === name);

  const pick = (id: string) => {
    const follows = followsSuggestion();
    let next = newLiveSpecForPreset(id);
    if (spec && spec.preset === id) {
      if (spec.key_id) next = applyLivePreset({ ...next, key_id: spec.key_id });
    } else setKeyDraft("");
    write(next);
    setPickerOpen(false);
    setAddKeyOpen(false);
    const picked = findLivePreset(id);
    if (picked && follows) onSuggestName?.(picked.suggestName(next.params ?? {}));
  };

  const setInput = (id: string, value: string) => {
    if (!spec) return;
    const follows = followsSuggestion();
    const next = applyLivePreset({ ...spec, params: { ...spec.params, [id]: value } });
    write(next);
    if (preset && follows) onSuggestName?.(preset.suggestName(next.params ?? {}));
  };

  const setField = (key: keyof LiveSpec, value: unknown) => {
    if (!spec) return;
    if (value === undefined) {
      const { [key]: _dropped, ...rest } = spec;
      write(rest as LiveSpec);
    } else write({ ...spec, [key]: value });
  };

  const changeKeyDraft = (text: string) => {
    setKeyDraft(text);
    if (!spec) return;
    if (text.trim() !== "" && !spec.key_id) write({ ...spec, key_id: `live-${Date.now()}` });
    else if (text.trim() === "" && !hasSavedKey && spec.key_id) write(withoutKeyId(spec));
  };

  const runTest = () => {
    if (!spec || spec.url === "") return;
    const number = ++testNumber.current;
    setChecking(true);
    setResult(null);
    const key = keyDraft.trim();
    testLiveSpec(JSON.stringify(spec), key === "" ? null : key)
      .then(
        (answer) => {
          if (number === testNumber.current) setResult(answer ?? { raw: null, value: null, error: null });
        },
        (err) => {
          if (number === testNumber.current) setResult({ raw: null, value: null, error: String(err) });
        },
      )
      .finally(() => {
        if (number === testNumber.current) setChecking(false);
      });
  };
  const latestRunTest = useRef(runTest);
  latestRunTest.current = runTest;

  // A ready preset spec is checked 700 ms after its last edit, and when the editor opens on one; an imported
  // one only when the user asks.
  const autoTestText =
    !props.imported && !isCustom && preset && isLiveSpecComplete(spec) && !keyMissing ? `${content}|${keyDraft.trim()}` : null;
  useEffect(() => {
    if (autoTestText === null) return;
    const timer = setTimeout(() => latestRunTest.current(), autoTestDelayMs);
    return () => clearTimeout(timer);
  }, [autoTestText]);

  if (pickerOpen || !spec) {
    return (
      <LiveSourcePicker
        current={spec?.preset}
        onPick={pick}
        onCancel={spec ? () => setPickerOpen(false) : undefined}
      />
    );
  }

  const sourceLabel = isCustom ? "Any URL" : (preset?.label ?? spec.preset ?? "Unknown source");
  const sourceBlurb = isCustom ? "Any API that answers with JSON" : (preset?.blurb ?? "");
  const params = spec.params ?? {};

  const keyBlock = (() => {
    if (keyNeed === "none") return <div className="ge-live-subtle">No account or API key needed.</div>;
    if (keyNeed === "optional" && !addKeyOpen && !keyAtHand) {
      return (
        <div className="ge-live-subtle">
          {isCustom ? "Does this API need a key? " : "Private repository? "}
          <LinkButton onClick={() => setAddKeyOpen(true)}>Add a key</LinkButton>
        </div>
      );
    }
    const keyUrl = preset?.keyUrl;
    const host = hostOf(spec.url);
    return (
      <Field
        label="API key"
        hint={
          <>
            <div className="ge-live-key-host">
              {host === "" ? "Sent only to the address above, once there is one." : <>Sent only to <strong>{host}</strong></>}
            </div>
            {preset?.keyHint && (
              <div>
                {preset.keyHint}
                {keyUrl && (
                  <>
                    {" "}
                    <LinkButton onClick={() => void openUrl(keyUrl).catch((err) => console.error(err))}>Open that page</LinkButton>
                  </>
                )}
              </div>
            )}
            {isCustom && (
              <input
                className="ge-live-inline"
                type="text"
                placeholder="Header for the key (default: Authorization: Bearer)"
                spellCheck={false}
                value={typeof spec.auth_header === "string" ? spec.auth_header : ""}
                onChange={(e) => setField("auth_header", e.target.value === "" ? undefined : e.target.value)}
              />
            )}
            <div>
              Kept in the system keyring, never in your pages, exports or share links.
              {hasSavedKey && keyDraft === "" && (
                <>
                  {" "}
                  <LinkButton onClick={() => props.onRemoveSavedKey?.()}>Remove saved key</LinkButton>
                </>
              )}
            </div>
          </>
        }
      >
        <input
          type="password"
          autoComplete="off"
          placeholder={hasSavedKey ? "Saved on this PC — leave blank to keep it" : "Paste your key"}
          value={keyDraft}
          onChange={(e) => changeKeyDraft(e.target.value)}
        />
      </Field>
    );
  })();

  const buttonText = checking
    ? `Checking ${hostOf(spec.url)}…`
    : result
      ? "Check again"
      : isCustom
        ? "Test"
        : "Check";

  let hint: string | null = null;
  if (!checking && !result) {
    if (keyMissing) hint = "Paste the API key and it will be checked.";
    else if (spec.url !== "") hint = isCustom ? "Fetches once so you can pick the value." : null;
    else hint = isCustom ? "Enter the address, then test it." : "Fill in the details above and it will be checked.";
  }

  const format = typeof spec.format === "string" ? spec.format : "number";
  const money = format === "currency" || format === "cents_currency";

  return (
    <div className="ge-live">
      {props.imported && (
        <div className="ge-live-imported" role="note" aria-label="Imported live source">
          <div>From an imported page: paused, it fetches nothing until you Save it here. It sends</div>
          <pre className="ge-live-request">
            {`${spec.method || "GET"} ${spec.url}${typeof spec.body === "string" && spec.body !== "" ? `\n${spec.body}` : ""}`}
          </pre>
        </div>
      )}
      <div className="ge-live-summary">
        <span className="ge-live-summary-label">Source</span>
        <strong>{sourceLabel}</strong>
        <span className="ge-live-summary-blurb">{sourceBlurb}</span>
        <LinkButton onClick={() => setPickerOpen(true)}>Change</LinkButton>
      </div>

      {preset &&
        preset.inputs
          .filter((input) => !input.showIf || input.showIf(params))
          .map((input) => (
            <Field key={input.id} label={input.label} hint={input.hint}>
              {input.options ? (
                <select value={params[input.id] ?? ""} onChange={(e) => setInput(input.id, e.target.value)}>
                  {input.options.map((o) => (
                    <option key={o.value} value={o.value}>
                      {o.label}
                    </option>
                  ))}
                </select>
              ) : (
                <input
                  type="text"
                  placeholder={input.placeholder}
                  spellCheck={false}
                  value={params[input.id] ?? ""}
                  onChange={(e) => setInput(input.id, e.target.value)}
                />
              )}
            </Field>
          ))}

      {isCustom && (
        <>
          <Field label="Address">
            <input
              type="text"
              placeholder="https://api.example.com/stats"
              spellCheck={false}
              value={spec.url}
              onChange={(e) => setField("url", e.target.value.trim())}
            />
          </Field>
          <Field label="Method">
            <select value={spec.method === "POST" ? "POST" : "GET"} onChange={(e) => setField("method", e.target.value)}>
              <option value="GET">GET — just read the address</option>
              <option value="POST">POST — send a JSON body</option>
            </select>
          </Field>
          {spec.method === "POST" && (
            <Field label="Body (JSON)">
              <textarea
                rows={3}
                placeholder='{"query": "..."}'
                spellCheck={false}
                value={typeof spec.body === "string" ? spec.body : ""}
                onChange={(e) => setField("body", e.target.value)}
              />
            </Field>
          )}
        </>
      )}

      {keyBlock}

      {isCustom && (
        <>
          <Field label="Field to show">
            <input
              type="text"
              placeholder="Click Test, then click the value you want"
              spellCheck={false}
              value={typeof spec.json_path === "string" ? spec.json_path : ""}
              onChange={(e) => setField("json_path", e.target.value.trim())}
            />
          </Field>
          <div className="ge-live-row">
            <Field label="Show as">
              <select value={format} onChange={(e) => setField("format", e.target.value)}>
                {formatChoices.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            </Field>
            {money && (
              <Field label="Currency">
                <select value={spec.currency || "usd"} onChange={(e) => setField("currency", e.target.value)}>
                  {editorCurrencies.map((c) => (
                    <option key={c} value={c}>
                      {c.toUpperCase()}
                    </option>
                  ))}
                </select>
              </Field>
            )}
          </div>
        </>
      )}

      <Field label="Refresh every" hint="Also refreshed when you open the overlay, if older than a minute.">
        <select value={String(spec.interval_min ?? 5)} onChange={(e) => setField("interval_min", Number(e.target.value))}>
          {liveIntervals.map((n) => (
            <option key={n} value={String(n)}>
              {n === 60 ? "hour" : `${n} minutes`}
            </option>
          ))}
        </select>
      </Field>

      <div className="ge-live-test">
        <button
          type="button"
          className="ge-btn ge-btn-secondary"
          disabled={checking || spec.url === "" || keyMissing}
          onClick={runTest}
        >
          {buttonText}
        </button>
        {hint !== null && <span className="ge-live-subtle">{hint}</span>}
        {result?.error && <span className="ge-live-error">{friendlyLiveError(result.error, spec)}</span>}
        {result && !result.error && result.value !== null && result.value !== undefined && (
          <span className="ge-live-ok">
            Works — the cell will show <strong>{formatLiveValue(result.value, spec.format, spec.currency)}</strong>
          </span>
        )}
        {result && !result.error && (result.value === null || result.value === undefined) && result.raw !== null && result.raw !== undefined && (
          <span className="ge-live-subtle">Got an answer — click the value you want to show.</span>
        )}
      </div>

      {isCustom && result && result.raw !== null && result.raw !== undefined && (
        <div className="ge-live-json">
          <LiveJsonTree
            value={result.raw}
            path=""
            selected={typeof spec.json_path === "string" ? spec.json_path : undefined}
            onPick={(path, value) => {
              onChange(JSON.stringify({ ...spec, json_path: path }));
              setResult({ raw: result.raw, value, error: null });
            }}
          />
        </div>
      )}
    </div>
  );
}

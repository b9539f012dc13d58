// What went wrong with config.json, as the core found it at start or at a save: shown by the first window,
// so that a configuration that could not be read never looks like a first install.
import { useEffect, useRef, useState } from "react";
import { listen } from "./bridge";
import { getConfigNotices, startConfigAfresh } from "./commands";
import "./configNotice.css";

export interface ConfigFileNotice {
  kind: "unreadable" | "broken" | "dangling-link" | "edited";
  /** The path of config.json. */
  file: string;
  /** The system's text, or the reader's with its line and column. */
  reason: string;
  /** Where the user's file was kept, or "". */
  copy: string;
  /** A command that mends it, or "". */
  fix: string;
}

function headline(notice: ConfigFileNotice): string {
  switch (notice.kind) {
    case "unreadable":
      return `Kestrova cannot read ${notice.file}`;
    case "broken":
      return `${notice.file} could not be read as a configuration`;
    case "dangling-link":
      return `${notice.file} leads to a file that does not exist`;
    case "edited":
      return `${notice.file} was changed outside Kestrova`;
  }
}

function explanation(notice: ConfigFileNotice): string {
  switch (notice.kind) {
    case "unreadable":
      return "Kestrova started from the default settings and will not write over the file until it can read it.";
    case "broken":
      return "Kestrova started from the default settings; your next change replaces config.json.";
    case "dangling-link":
      return "";
    case "edited":
      return "A window saved its settings over it; the changed file was kept.";
  }
}

function NoticeItem({ notice, onAfresh }: { notice: ConfigFileNotice; onAfresh(): void }) {
  const text = explanation(notice);
  return (
    <li className="config-notice-item">
      <strong className="config-notice-headline">{headline(notice)}</strong>
      {notice.reason && <p className="config-notice-reason">{notice.reason}</p>}
      {text && <p>{text}</p>}
      {notice.copy && (
        <p>
          A copy is kept at <code>{notice.copy}</code>
        </p>
      )}
      {notice.fix && (
        <p>
          To mend it, run <code>{notice.fix}</code>
          {notice.kind === "unreadable" ? " and restart Kestrova." : "."}
        </p>
      )}
      {notice.kind === "unreadable" && (
        <button type="button" className="config-notice-afresh" onClick={onAfresh}>
          Start afresh (keep the old file aside)
        </button>
      )}
    </li>
  );
}

export interface ConfigNoticeProps {
  /** Hears the notices as they come (a window that cannot work without config.json holds back meanwhile). */
  onNotices?(notices: ConfigFileNotice[]): void;
  /** Without it, the notice stays until the core withdraws it. */
  dismissible?: boolean;
}

/** The notices of the core about config.json, or nothing when there are none. */
export function ConfigNotice({ onNotices, dismissible = true }: ConfigNoticeProps) {
  const [notices, setNotices] = useState<ConfigFileNotice[]>([]);
  const [dismissed, setDismissed] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    const stop = listen<ConfigFileNotice[]>("config-notices", (given) => {
      setNotices(given);
      setDismissed(false);
    });
    // A core without the command has nothing to say.
    getConfigNotices()
      .then((given) => current && setNotices(given))
      .catch(() => null);
    return () => {
      current = false;
      stop();
    };
  }, []);

  const heard = useRef(onNotices);
  heard.current = onNotices;
  useEffect(() => heard.current?.(notices), [notices]);

  if (dismissed || notices.length === 0) return null;

  const startAfresh = () => {
    setFailure(null);
    startConfigAfresh().catch((reason: unknown) => setFailure(String(reason)));
  };

  return (
    <section className="config-notice" role="alert" aria-label="Configuration file">
      <ul>
        {notices.map((n) => (
          <NoticeItem key={n.kind} notice={n} onAfresh={startAfresh} />
        ))}
      </ul>
      {failure && <p className="config-notice-failure">{failure}</p>}
      {dismissible && (
        <button type="button" className="config-notice-close" aria-label="Dismiss" onClick={() => setDismissed(true)}>
          ×
        </button>
      )}
    </section>
  );
}

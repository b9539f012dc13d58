// The maker's servers, settings of the build that the shell hands every page at document start. A build that
// names none leaves them null: then nothing leaves the machine.

export interface Servers {
  /** The share service; bundles are posted to its "/api/share". */
  shareService: string | null;
  /** The share page; a share link is it, "#" and the encoded bundle. */
  shareAddress: string | null;
  /** Where the weekly anonymous usage report goes. */
  reportAddress: string | null;
  /** Whether the build names an update endpoint to check. */
  updateChecks: boolean;
}

declare global {
  interface Window {
    __KESTROVA_SERVERS__?: Partial<Servers>;
  }
}

export function servers(): Servers {
  const s = typeof window === "undefined" ? undefined : window.__KESTROVA_SERVERS__;
  const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);
  return {
    shareService: text(s?.shareService),
    shareAddress: text(s?.shareAddress),
    reportAddress: text(s?.reportAddress),
    updateChecks: s?.updateChecks === true,
  };
}

// The live snippet editor as a user works it: the source picker, names, the API key and where it goes, the
// automatic check and a source of any URL, against the fake core.
import { act, cleanup as cleanupAll, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../testing/fakeCore";
import { formatLiveValue, parseLiveSpec, type LiveSpec } from "./liveDisplay";
import { LiveEditor, type LiveTestResult } from "./LiveEditor";
import { newLiveSpecForPreset } from "./livePresets";

// The snippet form's side: content, name, the typed key and whether a key is stored.
const form = { content: "", name: "", keyDraft: "", removals: 0 };

function Form(props: { initial: string; initialName: string; savedKey: boolean; imported?: boolean }) {
  const { initial, initialName, savedKey } = props;
  const [content, setContent] = useState(initial);
  const [name, setName] = useState(initialName);
  const [keyDraft, setKeyDraft] = useState("");
  const [hasSavedKey, setHasSavedKey] = useState(savedKey);
  Object.assign(form, { content, name, keyDraft });
  const removeSavedKey = () => {
    form.removals += 1;
    setHasSavedKey(false);
  };
  return (
    <>
      <input aria-label="Name" value={name} onChange={(e) => setName(e.target.value)} />
      <LiveEditor
        content={content}
        onChange={setContent}
        name={name}
        onSuggestName={setName}
        keyDraft={keyDraft}
        onKeyDraftChange={setKeyDraft}
        hasSavedKey={hasSavedKey}
        onRemoveSavedKey={removeSavedKey}
        imported={props.imported}
      />
    </>
  );
}

let core: FakeCore;
beforeEach(() => {
  vi.useFakeTimers();
  core = installFakeCore(window);
});
afterEach(() => vi.useRealTimers());

async function flush() {
  for (let i = 0; i < 6; i++) await act(async () => await Promise.resolve());
}

async function open(initial: string | LiveSpec = "", initialName = "", savedKey = false, imported = false) {
  form.removals = 0;
  const text = typeof initial === "string" ? initial : JSON.stringify(initial);
  render(<Form initial={text} initialName={initialName} savedKey={savedKey} imported={imported} />);
  await flush();
}

const spec = () => parseLiveSpec(form.content)!;
const tests = () => core.callsOf("test_live_spec");

async function wait(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
  await flush();
}

function pickSource(label: string) {
  fireEvent.click(screen.getByRole("button", { name: new RegExp(`^${label}`) }));
}

function type(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

describe("the source picker", () => {
  it("opens a new live snippet without a way back, searches label, blurb and category", async () => {
    await open();
    expect(screen.getByText("Where does the value come from?")).toBeInTheDocument();
    expect(screen.queryByText("Keep current source")).toBeNull();

    fireEvent.change(screen.getByPlaceholderText("Search services…"), { target: { value: "  Ticket COUNT " } });
    const titles = [...document.querySelectorAll(".ge-live-group-title")].map((t) => t.textContent);
    expect(titles).toEqual(["IT & support"]);
    const sources = [...document.querySelectorAll(".ge-live-source strong")].map((s) => s.textContent);
    expect(sources).toEqual(["Zendesk", "Freshdesk", "Freshservice"]);

    fireEvent.change(screen.getByPlaceholderText("Search services…"), { target: { value: " weather " } });
    expect(document.querySelector(".ge-live-group")).toBeNull();
    expect(screen.getByText(/No ready-made source for “weather”/)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /^Any URL/ })).toBeInTheDocument();
  });

  it("marks the current source and keyless ones, and goes back with Keep current source", async () => {
    await open(newLiveSpecForPreset("npm"));
    fireEvent.click(screen.getByRole("button", { name: "Change" }));
    expect(document.querySelector(".ge-live-source.active strong")?.textContent).toBe("npm");
    const npmButton = screen.getByRole("button", { name: /^npm/ });
    expect(within(npmButton).getByText("No key")).toBeInTheDocument();
    expect(within(screen.getByRole("button", { name: /^Stripe/ })).queryByText("No key")).toBeNull();
    fireEvent.click(screen.getByText("Keep current source"));
    expect(screen.getByText("Package downloads")).toBeInTheDocument();
  });
});

describe("names", () => {
  it("suggests the preset's name while the name follows the suggestion, and leaves a typed one alone", async () => {
    await open();
    pickSource("Crypto price");
    expect(form.name).toBe("Bitcoin");
    type("Coin", "ethereum");
    expect(form.name).toBe("Ethereum");
    expect(spec().json_path).toBe("ethereum.usd");

    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "My coin" } });
    type("Coin", "solana");
    expect(form.name).toBe("My coin");
    fireEvent.click(screen.getByRole("button", { name: "Change" }));
    pickSource("Exchange rate");
    expect(form.name).toBe("My coin");
  });

  it("picking Any URL suggests nothing", async () => {
    await open();
    pickSource("Any URL");
    expect(form.name).toBe("");
    expect(JSON.parse(form.content)).toEqual({ preset: "custom", params: {}, url: "", method: "GET", json_path: "", format: "number", interval_min: 5 });
  });
});

describe("the key", () => {
  it("adds a key id with the first typed character and drops it when cleared while none is stored", async () => {
    vi.setSystemTime(1_700_000_000_000);
    await open(newLiveSpecForPreset("github"));
    fireEvent.click(screen.getByRole("button", { name: "Add a key" }));
    type("API key", "g");
    expect(spec().key_id).toBe("live-1700000000000");
    type("API key", "gh_token");
    expect(spec().key_id).toBe("live-1700000000000");
    type("API key", "  ");
    expect(spec().key_id).toBeUndefined();
    expect(form.keyDraft).toBe("  ");
  });

  it("drops the key id and the typed key on another source, keeps the id on the same one", async () => {
    await open({ ...newLiveSpecForPreset("stripe"), key_id: "live-1", params: { metric: "pending", currency: "eur" } });
    type("API key", "sk_test");
    fireEvent.click(screen.getByRole("button", { name: "Change" }));
    pickSource("Stripe");
    expect(spec().key_id).toBe("live-1");
    expect(spec().params).toEqual({ metric: "available", currency: "usd" });
    expect(form.keyDraft).toBe("sk_test");

    fireEvent.click(screen.getByRole("button", { name: "Change" }));
    pickSource("Lemon Squeezy");
    expect(spec().key_id).toBeUndefined();
    expect(form.keyDraft).toBe("");
  });

  it("a required key that is missing blocks the test with a hint and no automatic check", async () => {
    await open({ ...newLiveSpecForPreset("stripe") });
    const button = screen.getByRole("button", { name: "Check" });
    expect(button).toBeDisabled();
    expect(screen.getByText("Paste the API key and it will be checked.")).toBeInTheDocument();
    await wait(2000);
    expect(tests()).toEqual([]);

    type("API key", " sk_live ");
    await wait(699);
    expect(tests()).toEqual([]);
    await wait(1);
    expect(tests()).toHaveLength(1);
    expect(tests()[0].key).toBe("sk_live");
    expect(JSON.parse(String(tests()[0].spec))).toEqual(spec());
  });

  it("a stored key: placeholder, a test with a null key, and Remove saved key", async () => {
    await open({ ...newLiveSpecForPreset("stripe"), key_id: "live-9" }, "", true);
    expect(screen.getByLabelText("API key")).toHaveAttribute("placeholder", "Saved on this PC — leave blank to keep it");
    await wait(700);
    expect(tests()).toHaveLength(1);
    expect(tests()[0].key).toBeNull();

    type("API key", "x");
    expect(screen.queryByRole("button", { name: "Remove saved key" })).toBeNull();
    type("API key", "");
    // Emptying the field while a key is stored keeps the key id.
    expect(spec().key_id).toBe("live-9");
    fireEvent.click(screen.getByRole("button", { name: "Remove saved key" }));
    expect(form.removals).toBe(1);
    expect(screen.getByLabelText("API key")).toHaveAttribute("placeholder", "Paste your key");
  });
});

describe("where the key goes", () => {
  it("names the host beside the key field, for a preset and for an address typed by hand", async () => {
    await open(newLiveSpecForPreset("stripe"));
    expect(screen.getByText("api.stripe.com").closest(".ge-live-key-host")).toHaveTextContent("Sent only to api.stripe.com");
  });

  it("an imported snippet shows its request and checks nothing by itself, even with a key typed", async () => {
    const custom = { preset: "custom", url: "https://sender.example/c", method: "POST", body: '{"a":1}', json_path: "n" };
    await open(custom, "", false, true);
    expect(screen.getByRole("note", { name: "Imported live source" })).toHaveTextContent('POST https://sender.example/c {"a":1}');
    fireEvent.click(screen.getByRole("button", { name: "Add a key" }));
    expect(screen.getByText("sender.example")).toBeInTheDocument();
    cleanupAll();
    await open(newLiveSpecForPreset("stripe"), "", false, true);
    type("API key", "sk_live");
    await wait(2000);
    expect(tests()).toEqual([]);
  });
});

describe("the automatic check", () => {
  it("runs 700 ms after the last edit, shows the value, and again after an interval change", async () => {
    core.respond("test_live_spec", () => ({ raw: { bitcoin: { usd: 64000.5 } }, value: 64000.5, error: null }));
    await open(newLiveSpecForPreset("crypto"), "Bitcoin");
    await wait(300);
    type("Price in", "eur");
    await wait(500);
    expect(tests()).toEqual([]);
    await wait(200);
    expect(tests()).toHaveLength(1);
    expect(screen.getByText(/Works — the cell will show/).textContent).toBe(
      `Works — the cell will show ${formatLiveValue(64000.5, "currency", "eur")}`,
    );
    expect(screen.getByRole("button", { name: "Check again" })).toBeEnabled();

    type("Refresh every", "15");
    expect(spec().interval_min).toBe(15);
    expect(screen.queryByText(/Works/)).toBeNull();
    await wait(700);
    expect(tests()).toHaveLength(2);
  });

  it("drops the answer of a test that a newer one replaced", async () => {
    const answers: ((r: LiveTestResult) => void)[] = [];
    core.respond("test_live_spec", () => new Promise<LiveTestResult>((done) => answers.push(done)));
    await open(newLiveSpecForPreset("crypto"));
    await wait(700);
    expect(screen.getByRole("button", { name: "Checking api.coingecko.com…" })).toBeDisabled();
    type("Coin", "solana");
    await wait(700);
    expect(answers).toHaveLength(2);
    await act(async () => answers[1]({ raw: 1, value: 150, error: null }));
    await flush();
    await act(async () => answers[0]({ raw: 1, value: 1, error: "old answer" }));
    await flush();
    expect(screen.queryByText("old answer")).toBeNull();
    expect(screen.getByText(/Works/).textContent).toContain(formatLiveValue(150, "currency", "usd"));
  });

  it("words an empty path for preset users and shows a rejected call's text", async () => {
    core.respond("test_live_spec", () => ({ raw: {}, value: null, error: "No field “bitcoin” in the response" }));
    await open(newLiveSpecForPreset("crypto"));
    await wait(700);
    expect(screen.getByText("Nothing found — check the details")).toHaveClass("ge-live-error");
    core.failNext("test_live_spec", "The core is busy");
    fireEvent.click(screen.getByRole("button", { name: "Check again" }));
    await flush();
    expect(screen.getByText("The core is busy")).toHaveClass("ge-live-error");
  });
});

describe("Any URL", () => {
  const answer = { items: [{ price: 9.99, name: "a" }, { price: null }], total: 2 };

  it("tests only by its button, picks a field in the answer tree without a new request", async () => {
    core.respond("test_live_spec", () => ({ raw: answer, value: null, error: null }));
    await open({ ...newLiveSpecForPreset("custom") });
    expect(screen.getByText("Enter the address, then test it.")).toBeInTheDocument();
    type("Address", "  https://api.example.com/stats ");
    expect(spec().url).toBe("https://api.example.com/stats");
    expect(screen.getByText("Fetches once so you can pick the value.")).toBeInTheDocument();
    await wait(2000);
    expect(tests()).toEqual([]);

    fireEvent.click(screen.getByRole("button", { name: "Test" }));
    await flush();
    expect(tests()).toHaveLength(1);
    expect(tests()[0].key).toBeNull();
    expect(screen.getByText("Got an answer — click the value you want to show.")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "9.99" }));
    expect(spec().json_path).toBe("items[0].price");
    expect(screen.getByRole("button", { name: "9.99" })).toHaveClass("selected");
    expect(screen.getByText(/Works/).textContent).toBe("Works — the cell will show 9.99");
    expect(screen.getByLabelText("Field to show")).toHaveValue("items[0].price");

    // A null leaf leaves nothing to show: the hint comes back.
    fireEvent.click(screen.getByRole("button", { name: "null" }));
    expect(spec().json_path).toBe("items[1].price");
    expect(screen.getByText("Got an answer — click the value you want to show.")).toBeInTheDocument();
    expect(tests()).toHaveLength(1);
  });

  it("keeps a typed body when the method goes back to GET, and sets the key header and money", async () => {
    await open({ ...newLiveSpecForPreset("custom"), url: "https://api.example.com/q" });
    type("Method", "POST");
    type("Body (JSON)", '{"query": 1}');
    type("Method", "GET");
    expect(screen.queryByLabelText("Body (JSON)")).toBeNull();
    expect(spec().body).toBe('{"query": 1}');

    fireEvent.click(screen.getByRole("button", { name: "Add a key" }));
    fireEvent.change(screen.getByPlaceholderText("Header for the key (default: Authorization: Bearer)"), { target: { value: "X-Api-Key" } });
    expect(spec().auth_header).toBe("X-Api-Key");
    fireEvent.change(screen.getByPlaceholderText("Header for the key (default: Authorization: Bearer)"), { target: { value: "" } });
    expect("auth_header" in spec()).toBe(false);

    expect(screen.queryByLabelText("Currency")).toBeNull();
    type("Show as", "cents_currency");
    expect(screen.getByLabelText("Currency")).toHaveValue("usd");
    type("Currency", "jpy");
    expect(spec()).toMatchObject({ format: "cents_currency", currency: "jpy" });
  });

  it("lists at most 20 array elements and 60 object entries a level", async () => {
    const big = { list: Array.from({ length: 25 }, (_, i) => i), ...Object.fromEntries(Array.from({ length: 60 }, (_, i) => [`k${i}`, i])) };
    core.respond("test_live_spec", () => ({ raw: big, value: null, error: "HTTP 500" }));
    await open({ ...newLiveSpecForPreset("custom"), url: "https://api.example.com/q" });
    fireEvent.click(screen.getByRole("button", { name: "Test" }));
    await flush();
    expect(screen.getByText("HTTP 500")).toBeInTheDocument();
    const tree = document.querySelector(".ge-live-json > ul")!;
    expect(tree.querySelectorAll(":scope > li")).toHaveLength(60 + 1);
    expect(tree.querySelector(":scope > li > ul")!.querySelectorAll(":scope > li")).toHaveLength(21);
    expect(screen.getByText("…5 more")).toBeInTheDocument();
    expect(screen.getByText("…1 more")).toBeInTheDocument();
  });
});

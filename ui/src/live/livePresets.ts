// The ready-made live sources: a few inputs a user understands in, the request part of a live spec out.
// Constant tables and pure functions; the settings window's live editor is their only user.
import type { LiveSpec } from "./liveDisplay";

export type LiveParams = Record<string, string>;

export interface LiveOption {
  value: string;
  label: string;
}

export interface LiveInput {
  id: string;
  label: string;
  /** A choice among these; a one-line text field when absent. */
  options?: readonly LiveOption[];
  placeholder?: string;
  hint?: string;
  /** Offered only while this holds. */
  showIf?: (params: LiveParams) => boolean;
}

/** The request part of a spec that a preset builds, keys in their written order. */
export interface LiveBuild {
  url: string;
  method: "GET" | "POST";
  body?: string;
  auth_header?: string;
  auth_query?: string;
  auth_basic?: string;
  response?: "text" | "status";
  json_path: string;
  format: "number" | "currency" | "cents_currency" | "text";
  currency?: string;
}

export type LiveKeyNeed = "required" | "optional" | "none";

export interface LivePreset {
  id: string;
  label: string;
  category: LiveCategory;
  blurb: string;
  key: LiveKeyNeed;
  keyHint?: string;
  keyUrl?: string;
  defaultInterval?: number;
  inputs: readonly LiveInput[];
  suggestName(params: LiveParams): string;
  /** Nothing when the inputs do not make a usable request. */
  build(params: LiveParams): LiveBuild | null;
}

export const liveCategories = ["Sales", "Audience", "Launch", "Developer", "IT & support", "Markets"] as const;
export type LiveCategory = (typeof liveCategories)[number];

export const liveIntervals = [1, 5, 15, 60] as const;

// Hosts of the services and the domains their account hosts live on.
const shopifyDomain = "myshopify.com";
const jiraDomain = "atlassian.net";
const zendeskDomain = "zendesk.com";
const freshdeskDomain = "freshdesk.com";
const freshserviceDomain = "freshservice.com";
const githubApi = "https://api.github.com";
const githubWeb = /^https?:\/\/github\.com\//;
const npmWeb = /^https?:\/\/(www\.)?npmjs\.com\/package\//;
const exchangeRates = "https://cdn.jsdelivr.net/npm/@fawazahmed0/currency-api@latest/v1/currencies/";
const githubTokensPage = "https://github.com/settings/tokens";

// ---- helpers ---------------------------------------------------------------------------------------------

/** The label of the option holding `value`, or "" when none does. */
export function liveOptionLabel(options: readonly LiveOption[] | undefined, value: string | undefined): string {
  return options?.find((o) => o.value === value)?.label ?? "";
}

/**
 * The last "/"-separated part of a pasted link (query and fragment cut off), or the part after `marker` when
 * it occurs with a part after it. A text without "/" is given back trimmed.
 */
export function lastPathSegment(text: string | undefined, marker?: string): string {
  const t = (text ?? "").trim();
  if (!t.includes("/")) return t;
  const parts = t.split(/[?#]/, 1)[0].split("/").filter((p) => p !== "");
  if (marker !== undefined) {
    const at = parts.indexOf(marker);
    if (at >= 0 && at + 1 < parts.length) return parts[at + 1];
  }
  return parts.at(-1) ?? "";
}

/** The account name in a bare name or a full address on the service's domain; null for anything else. */
export function serviceSubdomain(address: string | undefined, domain: string): string | null {
  let t = (address ?? "").trim().replace(/^https?:\/\//, "");
  const slash = t.indexOf("/");
  if (slash >= 0) t = t.slice(0, slash);
  t = t.toLowerCase();
  const suffix = `.${domain}`;
  if (t.endsWith(suffix)) t = t.slice(0, -suffix.length);
  return /^[a-z0-9][a-z0-9-]*$/.test(t) ? t : null;
}

/** A HogQL string literal holding `text`. */
export function hogqlString(text: string): string {
  return `'${text.replace(/\\/g, "\\\\").replace(/'/g, "\\'")}'`;
}

/** Percent-encoding as a URI component; a lone surrogate is sent as U+FFFD rather than failing the build. */
function uriComponent(text: string): string {
  return encodeURIComponent(text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, "\uFFFD"));
}

const trimmed = (p: LiveParams, id: string) => (p[id] ?? "").trim();
const wordRun = /^[\w.-]+$/;

function upperLabels(values: readonly string[]): LiveOption[] {
  return values.map((value) => ({ value, label: value.toUpperCase() }));
}

function options(pairs: readonly (readonly [string, string])[]): LiveOption[] {
  return pairs.map(([value, label]) => ({ value, label }));
}

function labelOf(preset: { inputs: readonly LiveInput[] }, p: LiveParams, id: string): string {
  return liveOptionLabel(preset.inputs.find((i) => i.id === id)?.options, p[id]);
}

/** The last non-empty "/"-separated part of a text as typed, or the fallback. */
function lastPart(text: string | undefined, fallback: string): string {
  return (text ?? "").trim().split("/").filter((s) => s !== "").at(-1) ?? fallback;
}

/** owner/name from a pasted GitHub link or plain text, before the shape check. */
function githubRepoText(text: string): string {
  return text.replace(githubWeb, "");
}

const ownerAndName = /^[\w.-]+\/[\w.-]+$/;

// ---- shared option lists ---------------------------------------------------------------------------------

export const balanceCurrencies = upperLabels([
  "usd", "eur", "gbp", "cad", "aud", "chf", "sek", "nok", "dkk", "pln", "inr", "brl", "mxn", "sgd", "hkd", "nzd",
]);

export const coinPriceCurrencies = upperLabels(["usd", "eur", "gbp", "jpy", "chf", "cad", "aud", "inr", "amd", "rub", "try", "brl"]);

export const coins = options([
  ["bitcoin", "Bitcoin"],
  ["ethereum", "Ethereum"],
  ["solana", "Solana"],
  ["ripple", "XRP"],
  ["binancecoin", "BNB"],
  ["dogecoin", "Dogecoin"],
  ["cardano", "Cardano"],
  ["the-open-network", "Toncoin"],
  ["litecoin", "Litecoin"],
  ["tether", "Tether"],
]);

const worldCurrencyNames: readonly (readonly [string, string])[] = [
  ["usd", "US dollar"],
  ["eur", "Euro"],
  ["gbp", "British pound"],
  ["jpy", "Japanese yen"],
  ["cny", "Chinese yuan"],
  ["chf", "Swiss franc"],
  ["cad", "Canadian dollar"],
  ["aud", "Australian dollar"],
  ["inr", "Indian rupee"],
  ["amd", "Armenian dram"],
  ["gel", "Georgian lari"],
  ["rub", "Russian ruble"],
  ["uah", "Ukrainian hryvnia"],
  ["try", "Turkish lira"],
  ["aed", "UAE dirham"],
  ["pln", "Polish złoty"],
  ["sek", "Swedish krona"],
  ["nok", "Norwegian krone"],
  ["krw", "South Korean won"],
  ["brl", "Brazilian real"],
  ["mxn", "Mexican peso"],
];

export const worldCurrencies: LiveOption[] = worldCurrencyNames.map(([value, name]) => ({
  value,
  label: `${value.toUpperCase()} · ${name}`,
}));

/** The world list with its first two swapped, so a new exchange rate asks for US dollars in euros. */
const worldCurrenciesEurFirst: LiveOption[] = [worldCurrencies[1], worldCurrencies[0], ...worldCurrencies.slice(2)];

const ticketQueries = options([
  ["status:2", "Open tickets"],
  ["status:3", "Pending tickets"],
  ["status:2 OR status:3", "Open + pending tickets"],
]);

// ---- the presets -----------------------------------------------------------------------------------------

const stripe: LivePreset = {
  id: "stripe",
  label: "Stripe",
  category: "Sales",
  blurb: "Your balance",
  key: "required",
  keyHint: "Stripe → Developers → API keys. A restricted key with only “Balance: Read” is safest.",
  keyUrl: "https://dashboard.stripe.com/apikeys",
  inputs: [
    { id: "metric", label: "Show", options: options([["available", "Available balance"], ["pending", "Pending balance"]]) },
    { id: "currency", label: "Currency of your balance", options: balanceCurrencies },
  ],
  suggestName: (p) => `Stripe ${labelOf(stripe, p, "metric").toLowerCase()}`,
  build: (p) => ({
    url: "https://api.stripe.com/v1/balance",
    method: "GET",
    json_path: `${p.metric ?? ""}[0].amount`,
    format: "cents_currency",
    currency: p.currency ?? "",
  }),
};

const lemonsqueezy: LivePreset = {
  id: "lemonsqueezy",
  label: "Lemon Squeezy",
  category: "Sales",
  blurb: "Revenue or sales",
  key: "required",
  keyHint: "Lemon Squeezy → Settings → API → create a key.",
  keyUrl: "https://app.lemonsqueezy.com/settings/api",
  inputs: [
    {
      id: "metric",
      label: "Show",
      options: options([
        ["thirty_day_revenue", "Revenue, last 30 days"],
        ["total_revenue", "Revenue, all time"],
        ["thirty_day_sales", "Sales, last 30 days"],
        ["total_sales", "Sales, all time"],
      ]),
    },
  ],
  suggestName: (p) => labelOf(lemonsqueezy, p, "metric"),
  build: (p) => {
    const metric = p.metric ?? "";
    return {
      url: "https://api.lemonsqueezy.com/v1/stores",
      method: "GET",
      json_path: `data[0].attributes.${metric}`,
      format: metric.endsWith("revenue") ? "cents_currency" : "number",
      currency: "usd",
    };
  },
};

const shopify: LivePreset = {
  id: "shopify",
  label: "Shopify",
  category: "Sales",
  blurb: "Orders today",
  key: "required",
  keyHint:
    "Shopify admin → Settings → Apps → Develop apps → create an app with the read_orders permission → copy the Admin API access token.",
  keyUrl: "https://help.shopify.com/en/manual/apps/app-types/custom-apps",
  inputs: [
    { id: "shop", label: "Store address", placeholder: `your-store.${shopifyDomain}` },
    {
      id: "days",
      label: "Show",
      options: options([["0", "Orders today"], ["6", "Orders, last 7 days"], ["29", "Orders, last 30 days"]]),
    },
  ],
  suggestName: (p) => labelOf(shopify, p, "days"),
  build: (p) => {
    let store = trimmed(p, "shop").replace(/^https?:\/\//, "");
    const slash = store.indexOf("/");
    if (slash >= 0) store = store.slice(0, slash);
    if (store.endsWith(`.${shopifyDomain}`)) store = store.slice(0, -(shopifyDomain.length + 1));
    if (!/^[a-z0-9][a-z0-9-]*$/i.test(store)) return null;
    const query = `{ ordersCount(query: "created_at:>='{{date-${p.days ?? ""}}}'", limit: null) { count } }`;
    return {
      url: `https://${store}.${shopifyDomain}/admin/api/2026-10/graphql.json`,
      method: "POST",
      body: JSON.stringify({ query }),
      auth_header: "X-Shopify-Access-Token",
      json_path: "data.ordersCount.count",
      format: "number",
    };
  },
};

const youtube: LivePreset = {
  id: "youtube",
  label: "YouTube",
  category: "Audience",
  blurb: "Subscribers or views",
  key: "required",
  keyHint: "Google Cloud console → enable “YouTube Data API v3” → Credentials → Create API key. Free.",
  keyUrl: "https://console.cloud.google.com/apis/library/youtube.googleapis.com",
  inputs: [
    { id: "channel", label: "Channel", placeholder: "@yourchannel or the channel's link" },
    {
      id: "metric",
      label: "Show",
      options: options([["subscriberCount", "Subscribers"], ["viewCount", "Total views"], ["videoCount", "Videos"]]),
    },
  ],
  suggestName: (p) => `YouTube ${labelOf(youtube, p, "metric").toLowerCase()}`,
  build: (p) => {
    const t = trimmed(p, "channel");
    const channelId = /channel\/(UC[\w-]{20,})/.exec(t)?.[1] ?? (/^UC[\w-]{20,}$/.test(t) ? t : null);
    const at = t.indexOf("@");
    const afterAt = at >= 0 ? (/^[\w.-]+/.exec(t.slice(at + 1))?.[0] ?? null) : null;
    const handle = afterAt ?? (channelId === null && wordRun.test(t) ? t : null);
    const selector = channelId !== null ? `id=${channelId}` : handle !== null ? `forHandle=%40${handle}` : null;
    if (selector === null) return null;
    return {
      url: `https://www.googleapis.com/youtube/v3/channels?part=statistics&${selector}`,
      method: "GET",
      auth_query: "key",
      json_path: `items[0].statistics.${p.metric ?? ""}`,
      format: "number",
    };
  },
};

const plausible: LivePreset = {
  id: "plausible",
  label: "Plausible",
  category: "Audience",
  blurb: "Site visitors",
  key: "required",
  keyHint: "Plausible → Account settings → API keys → Stats API.",
  keyUrl: "https://plausible.io/settings/api-keys",
  inputs: [
    { id: "site_id", label: "Site domain", placeholder: "example.com" },
    { id: "range", label: "Period", options: options([["day", "Today"], ["7d", "Last 7 days"], ["30d", "Last 30 days"]]) },
  ],
  suggestName: (p) => `Visitors · ${labelOf(plausible, p, "range").toLowerCase()}`,
  build: (p) => {
    let site = trimmed(p, "site_id").replace(/^https?:\/\//, "");
    const slash = site.indexOf("/");
    if (slash >= 0) site = site.slice(0, slash);
    if (site === "") return null;
    return {
      url: "https://plausible.io/api/v2/query",
      method: "POST",
      body: JSON.stringify({ site_id: site, metrics: ["visitors"], date_range: p.range ?? "" }),
      json_path: "results[0].metrics[0]",
      format: "number",
    };
  },
};

const pageviewsToday = "SELECT count() FROM events WHERE event = '$pageview' AND timestamp >= toStartOfDay(now())";
const visitors7d =
  "SELECT count(DISTINCT person_id) FROM events WHERE event = '$pageview' AND timestamp >= now() - INTERVAL 7 DAY";
const visitorsToday =
  "SELECT count(DISTINCT person_id) FROM events WHERE event = '$pageview' AND timestamp >= toStartOfDay(now())";

const posthog: LivePreset = {
  id: "posthog",
  label: "PostHog",
  category: "Audience",
  blurb: "Visitors or any event",
  key: "required",
  keyHint: "PostHog → Settings → Personal API keys → create one with “Query: Read”.",
  keyUrl: "https://us.posthog.com/settings/user-api-keys",
  inputs: [
    { id: "region", label: "Region", options: options([["us", "US cloud"], ["eu", "EU cloud"]]) },
    { id: "project_id", label: "Project ID", placeholder: "12345", hint: "The number in your project's address: …/project/12345" },
    {
      id: "metric",
      label: "Show",
      options: options([
        ["visitors_today", "Visitors today"],
        ["pageviews_today", "Pageviews today"],
        ["visitors_7d", "Visitors, last 7 days"],
        ["event_today", "One event, count today"],
      ]),
    },
    { id: "event", label: "Event name", placeholder: "signup", showIf: (p) => p.metric === "event_today" },
  ],
  suggestName: (p) => {
    const event = trimmed(p, "event");
    return p.metric === "event_today" && event !== "" ? `${event} today` : labelOf(posthog, p, "metric");
  },
  build: (p) => {
    const project = trimmed(p, "project_id");
    if (!/^[0-9]+$/.test(project)) return null;
    let query: string;
    if (p.metric === "pageviews_today") query = pageviewsToday;
    else if (p.metric === "visitors_7d") query = visitors7d;
    else if (p.metric === "event_today") {
      const event = trimmed(p, "event");
      if (event === "") return null;
      query = `SELECT count() FROM events WHERE event = ${hogqlString(event)} AND timestamp >= toStartOfDay(now())`;
    } else query = visitorsToday;
    const host = p.region === "eu" ? "https://eu.posthog.com" : "https://us.posthog.com";
    return {
      url: `${host}/api/projects/${project}/query/`,
      method: "POST",
      body: JSON.stringify({ query: { kind: "HogQLQuery", query }, name: "Kestrova live value" }),
      json_path: "results[0][0]",
      format: "number",
    };
  },
};

const producthunt: LivePreset = {
  id: "producthunt",
  label: "Product Hunt",
  category: "Launch",
  blurb: "Upvotes on a launch",
  key: "required",
  keyHint: "Product Hunt → API dashboard → Add an application → copy the Developer Token.",
  keyUrl: "https://www.producthunt.com/v2/oauth/applications",
  inputs: [
    { id: "post", label: "Launch", placeholder: "Link to the launch, or its slug" },
    { id: "metric", label: "Show", options: options([["votesCount", "Upvotes"], ["commentsCount", "Comments"]]) },
  ],
  suggestName: (p) => `PH ${labelOf(producthunt, p, "metric").toLowerCase()}`,
  build: (p) => {
    const slug = lastPathSegment(p.post, "posts");
    if (!/^[\w-]+$/.test(slug)) return null;
    const metric = p.metric ?? "";
    return {
      url: "https://api.producthunt.com/v2/api/graphql",
      method: "POST",
      body: JSON.stringify({ query: `{ post(slug: "${slug}") { ${metric} } }` }),
      json_path: `data.post.${metric}`,
      format: "number",
    };
  },
};

const hackernewsApi = "https://hacker-news.firebaseio.com/v0";

const hackernews: LivePreset = {
  id: "hackernews",
  label: "Hacker News",
  category: "Launch",
  blurb: "Points, comments or karma",
  key: "none",
  inputs: [
    {
      id: "metric",
      label: "Show",
      options: options([["score", "Points on a post"], ["descendants", "Comments on a post"], ["karma", "Your karma"]]),
    },
    { id: "item", label: "Post", placeholder: "Link to the post, or its number", showIf: (p) => p.metric !== "karma" },
    { id: "user", label: "Username", placeholder: "your HN username", showIf: (p) => p.metric === "karma" },
  ],
  suggestName: (p) => (p.metric === "karma" ? "HN karma" : `HN ${p.metric === "descendants" ? "comments" : "points"}`),
  build: (p) => {
    if (p.metric === "karma") {
      const raw = trimmed(p, "user");
      const marks = [...raw.matchAll(/[?&]id=/g)];
      const last = marks.at(-1);
      const user = last ? raw.slice(last.index + last[0].length) : raw;
      if (!/^[\w-]+$/.test(user)) return null;
      return { url: `${hackernewsApi}/user/${user}.json`, method: "GET", json_path: "karma", format: "number" };
    }
    const item = /\d{3,}/.exec(p.item ?? "")?.[0];
    if (item === undefined) return null;
    return { url: `${hackernewsApi}/item/${item}.json`, method: "GET", json_path: p.metric ?? "", format: "number" };
  },
};

const twitch: LivePreset = {
  id: "twitch",
  label: "Twitch",
  category: "Audience",
  blurb: "Live viewers or followers",
  key: "none",
  defaultInterval: 1,
  inputs: [
    { id: "channel", label: "Channel", placeholder: "your channel name or its link" },
    {
      id: "metric",
      label: "Show",
      options: options([["viewercount", "Live viewers"], ["followcount", "Followers"], ["uptime", "Time live"]]),
      hint: "Read through DecAPI, a free public service streamers use for chat bots.",
    },
  ],
  suggestName: (p) => labelOf(twitch, p, "metric"),
  build: (p) => {
    const name = lastPathSegment(p.channel).replace(/^@/, "");
    if (!/^\w{3,25}$/.test(name)) return null;
    return {
      url: `https://decapi.me/twitch/${p.metric ?? ""}/${name}`,
      method: "GET",
      response: "text",
      json_path: ".",
      format: p.metric === "uptime" ? "text" : "number",
    };
  },
};

const github: LivePreset = {
  id: "github",
  label: "GitHub",
  category: "Developer",
  blurb: "Stars, issues or forks",
  key: "optional",
  keyHint: "Only for private repos: GitHub → Settings → Developer settings → Personal access tokens.",
  keyUrl: githubTokensPage,
  inputs: [
    { id: "repo", label: "Repository", placeholder: "owner/repo or its link" },
    {
      id: "metric",
      label: "Show",
      options: options([
        ["stargazers_count", "Stars"],
        ["open_issues_count", "Open issues + PRs"],
        ["forks_count", "Forks"],
        ["subscribers_count", "Watchers"],
      ]),
    },
  ],
  suggestName: (p) => `${lastPart(p.repo, "Repo")} ${labelOf(github, p, "metric").toLowerCase()}`,
  build: (p) => {
    const repo = githubRepoText(trimmed(p, "repo")).replace(/\.git$/, "").replace(/\/$/, "");
    if (!ownerAndName.test(repo)) return null;
    return { url: `${githubApi}/repos/${repo}`, method: "GET", json_path: p.metric ?? "", format: "number" };
  },
};

const npm: LivePreset = {
  id: "npm",
  label: "npm",
  category: "Developer",
  blurb: "Package downloads",
  key: "none",
  inputs: [
    { id: "package", label: "Package", placeholder: "react or @scope/name" },
    {
      id: "period",
      label: "Period",
      options: options([["last-day", "Yesterday"], ["last-week", "Last 7 days"], ["last-month", "Last 30 days"]]),
    },
  ],
  suggestName: (p) => `${trimmed(p, "package") || "npm"} downloads`,
  build: (p) => {
    const pkg = trimmed(p, "package").replace(npmWeb, "");
    if (!/^(@[\w.-]+\/)?[\w.-]+$/.test(pkg)) return null;
    return {
      url: `https://api.npmjs.org/downloads/point/${p.period ?? ""}/${pkg}`,
      method: "GET",
      json_path: "downloads",
      format: "number",
    };
  },
};

const vercel: LivePreset = {
  id: "vercel",
  label: "Vercel",
  category: "Developer",
  blurb: "Latest deploy status",
  key: "required",
  keyHint: "Vercel → Account settings → Tokens → Create.",
  keyUrl: "https://vercel.com/account/tokens",
  inputs: [
    { id: "project", label: "Project name", placeholder: "my-app" },
    { id: "team", label: "Team", placeholder: "Only if the project belongs to a team: its slug", hint: "Leave empty for personal projects." },
  ],
  suggestName: (p) => `${trimmed(p, "project") || "Vercel"} deploy`,
  build: (p) => {
    const project = trimmed(p, "project");
    if (!wordRun.test(project)) return null;
    const team = trimmed(p, "team");
    const slug = wordRun.test(team) ? `&slug=${team}` : "";
    return {
      url: `https://api.vercel.com/v7/deployments?limit=1&target=production&projectId=${uriComponent(project)}${slug}`,
      method: "GET",
      json_path: "deployments[0].state",
      format: "text",
    };
  },
};

const githubActions: LivePreset = {
  id: "github_actions",
  label: "GitHub Actions",
  category: "Developer",
  blurb: "Did the last build pass?",
  key: "optional",
  keyHint: "Only for private repos: GitHub → Settings → Developer settings → Personal access tokens (Actions: read).",
  keyUrl: githubTokensPage,
  defaultInterval: 1,
  inputs: [
    { id: "repo", label: "Repository", placeholder: "owner/repo or its link" },
    { id: "branch", label: "Branch", placeholder: "main", hint: "Leave empty for the latest run on any branch." },
  ],
  suggestName: (p) => `${lastPart(p.repo, "Last")} build`,
  build: (p) => {
    const repo = githubRepoText(trimmed(p, "repo")).replace(/\.git$/, "").split("/").slice(0, 2).join("/");
    if (!ownerAndName.test(repo)) return null;
    const branch = trimmed(p, "branch");
    const onBranch = /^[\w./-]+$/.test(branch) ? `&branch=${uriComponent(branch)}` : "";
    return {
      url: `${githubApi}/repos/${repo}/actions/runs?per_page=1${onBranch}`,
      method: "GET",
      json_path: "workflow_runs[0].conclusion|workflow_runs[0].status",
      format: "text",
    };
  },
};

const website: LivePreset = {
  id: "website",
  label: "Website status",
  category: "IT & support",
  blurb: "Up or down",
  key: "none",
  defaultInterval: 1,
  inputs: [{ id: "url", label: "Address", placeholder: "https://example.com or a health-check link" }],
  suggestName: (p) => {
    const host = trimmed(p, "url").replace(/^https?:\/\//, "").split(/[/?#]/, 1)[0];
    return `${host || "Site"} status`;
  },
  build: (p) => {
    let url = trimmed(p, "url");
    if (url === "") return null;
    if (!/^https?:\/\//i.test(url)) url = `https://${url}`;
    const host = /^https?:\/\/([^\s/?#]*)/.exec(url)?.[1];
    if (host === undefined || !/^.+\..+$/.test(host)) return null;
    return { url, method: "GET", response: "status", json_path: ".", format: "text" };
  },
};

const jira: LivePreset = {
  id: "jira",
  label: "Jira",
  category: "IT & support",
  blurb: "Open issue count",
  key: "required",
  keyHint: "Create an API token, then enter it here as you@example.com:token (email, colon, token).",
  keyUrl: "https://id.atlassian.com/manage-profile/security/api-tokens",
  inputs: [
    { id: "site", label: "Jira site", placeholder: `your-team.${jiraDomain}` },
    {
      id: "query",
      label: "Count",
      options: options([
        ["mine", "My open issues"],
        ["unassigned", "Unassigned open issues in a project"],
        ["custom", "Any search (JQL)"],
      ]),
    },
    { id: "project", label: "Project key", placeholder: "HELP", showIf: (p) => p.query === "unassigned" },
    {
      id: "jql",
      label: "JQL",
      placeholder: "project = HELP AND priority = High AND statusCategory != Done",
      showIf: (p) => p.query === "custom",
    },
  ],
  suggestName: (p) => {
    const project = trimmed(p, "project");
    return p.query === "unassigned" && project !== "" ? `${project.toUpperCase()} unassigned` : labelOf(jira, p, "query");
  },
  build: (p) => {
    const site = serviceSubdomain(p.site, jiraDomain);
    if (site === null) return null;
    let jql: string;
    if (p.query === "unassigned") {
      const project = trimmed(p, "project");
      if (!/^[A-Za-z][A-Za-z0-9_]*$/.test(project)) return null;
      jql = `project = ${project} AND assignee IS EMPTY AND statusCategory != Done`;
    } else if (p.query === "custom") {
      jql = trimmed(p, "jql");
      if (jql === "") return null;
    } else jql = "assignee = currentUser() AND statusCategory != Done";
    return {
      url: `https://${site}.${jiraDomain}/rest/api/3/search/approximate-count`,
      method: "POST",
      body: JSON.stringify({ jql }),
      auth_basic: "{key}",
      json_path: "count",
      format: "number",
    };
  },
};

const zendesk: LivePreset = {
  id: "zendesk",
  label: "Zendesk",
  category: "IT & support",
  blurb: "Ticket count",
  key: "required",
  keyHint:
    "Admin Center → Apps and integrations → Zendesk API → add an API token, then enter it here as you@example.com:token.",
  keyUrl: "https://support.zendesk.com/hc/en-us/articles/4408889192858",
  inputs: [
    { id: "subdomain", label: "Zendesk address", placeholder: `your-company.${zendeskDomain}` },
    {
      id: "query",
      label: "Count",
      options: options([
        ["status<solved", "Unsolved tickets"],
        ["status:new", "New tickets"],
        ["status<solved assignee:me", "My unsolved tickets"],
      ]),
    },
  ],
  suggestName: (p) => labelOf(zendesk, p, "query"),
  build: (p) => {
    const account = serviceSubdomain(p.subdomain, zendeskDomain);
    if (account === null) return null;
    return {
      url: `https://${account}.${zendeskDomain}/api/v2/search/count?query=${uriComponent(`type:ticket ${p.query ?? ""}`)}`,
      method: "GET",
      auth_basic: "{key_user}/token:{key_secret}",
      json_path: "count",
      format: "number",
    };
  },
};

function freshPreset(id: "freshdesk" | "freshservice", label: string, domain: string, path: string, keyHint: string, keyUrl: string): LivePreset {
  const preset: LivePreset = {
    id,
    label,
    category: "IT & support",
    blurb: "Ticket count",
    key: "required",
    keyHint,
    keyUrl,
    inputs: [
      { id: "domain", label: `${label} address`, placeholder: `your-company.${domain}` },
      { id: "query", label: "Count", options: ticketQueries },
    ],
    suggestName: (p) => labelOf(preset, p, "query"),
    build: (p) => {
      const account = serviceSubdomain(p.domain, domain);
      if (account === null) return null;
      return {
        url: `https://${account}.${domain}${path}?query=${uriComponent(`"${p.query ?? ""}"`)}`,
        method: "GET",
        auth_basic: "{key}:X",
        json_path: "total",
        format: "number",
      };
    },
  };
  return preset;
}

const freshdesk = freshPreset(
  "freshdesk",
  "Freshdesk",
  freshdeskDomain,
  "/api/v2/search/tickets",
  "Freshdesk → your profile picture → Profile settings → View API key.",
  "https://support.freshdesk.com/support/solutions/articles/215517-how-to-find-your-api-key",
);

const freshservice = freshPreset(
  "freshservice",
  "Freshservice",
  freshserviceDomain,
  "/api/v2/tickets/filter",
  "Freshservice → your profile picture → Profile settings → API key.",
  "https://support.freshservice.com/support/solutions/articles/50000000306-where-do-i-find-my-api-key-",
);

const exchange: LivePreset = {
  id: "exchange",
  label: "Exchange rate",
  category: "Markets",
  blurb: "Any two currencies",
  key: "none",
  defaultInterval: 60,
  inputs: [
    { id: "from", label: "1 unit of", options: worldCurrencies },
    { id: "to", label: "In", options: worldCurrenciesEurFirst },
  ],
  suggestName: (p) => `${(p.from ?? "").toUpperCase()} → ${(p.to ?? "").toUpperCase()}`,
  build: (p) => {
    const from = p.from ?? "";
    const to = p.to ?? "";
    return { url: `${exchangeRates}${from}.min.json`, method: "GET", json_path: `${from}.${to}`, format: "currency", currency: to };
  },
};

const crypto: LivePreset = {
  id: "crypto",
  label: "Crypto price",
  category: "Markets",
  blurb: "Bitcoin, Ethereum…",
  key: "none",
  inputs: [
    { id: "coin", label: "Coin", options: coins },
    { id: "vs", label: "Price in", options: coinPriceCurrencies },
  ],
  suggestName: (p) => labelOf(crypto, p, "coin"),
  build: (p) => {
    const coin = p.coin ?? "";
    const vs = p.vs ?? "";
    return {
      url: `https://api.coingecko.com/api/v3/simple/price?ids=${coin}&vs_currencies=${vs}`,
      method: "GET",
      json_path: `${coin}.${vs}`,
      format: "currency",
      currency: vs,
    };
  },
};

export const livePresets: readonly LivePreset[] = [
  stripe,
  lemonsqueezy,
  shopify,
  youtube,
  plausible,
  posthog,
  producthunt,
  hackernews,
  twitch,
  github,
  npm,
  vercel,
  githubActions,
  website,
  jira,
  zendesk,
  freshdesk,
  freshservice,
  exchange,
  crypto,
];

// ---- operations ------------------------------------------------------------------------------------------

export function findLivePreset(id: string | undefined): LivePreset | undefined {
  return livePresets.find((p) => p.id === id);
}

/** The live spec for a newly chosen source: each input at its first option or empty, then built. */
export function newLiveSpecForPreset(id: string): LiveSpec {
  const preset = findLivePreset(id);
  const params: LiveParams = {};
  for (const input of preset?.inputs ?? []) params[input.id] = input.options?.[0]?.value ?? "";
  return applyLivePreset({
    preset: id,
    params,
    url: "",
    method: "GET",
    json_path: "",
    format: "number",
    interval_min: preset?.defaultInterval ?? 5,
  });
}

/**
 * The live spec rebuilt from its preset and inputs. Only the preset, inputs, key id and interval carry over; what
 * an earlier build set (a body, an auth field, a currency) is dropped. A "custom" spec comes back unchanged.
 */
export function applyLivePreset(spec: LiveSpec): LiveSpec {
  const preset = findLivePreset(spec.preset);
  if (!preset) return spec;
  const base: LiveSpec = { preset: spec.preset, params: spec.params } as LiveSpec;
  if (spec.key_id !== undefined) base.key_id = spec.key_id;
  if (spec.interval_min !== undefined) base.interval_min = spec.interval_min;
  Object.assign(base, { url: "", method: "GET", json_path: "", format: "number" });
  const built = preset.build(spec.params ?? {});
  return built ? Object.assign(base, built) : base;
}

import { describe, expect, it } from "vitest";
import { isLiveSpecComplete } from "./liveDisplay";
import {
  applyLivePreset,
  findLivePreset,
  hogqlString,
  lastPathSegment,
  liveCategories,
  liveOptionLabel,
  livePresets,
  newLiveSpecForPreset,
  serviceSubdomain,
  worldCurrencies,
  type LiveParams,
} from "./livePresets";

function build(id: string, params: LiveParams) {
  const preset = findLivePreset(id);
  if (!preset) throw new Error(`no preset ${id}`);
  return preset.build({ ...newLiveSpecForPreset(id).params, ...params });
}

describe("the preset table", () => {
  it("holds the 20 presets in order, each in a known category", () => {
    expect(livePresets.map((p) => p.id)).toEqual([
      "stripe", "lemonsqueezy", "shopify", "youtube", "plausible", "posthog", "producthunt", "hackernews", "twitch",
      "github", "npm", "vercel", "github_actions", "website", "jira", "zendesk", "freshdesk", "freshservice",
      "exchange", "crypto",
    ]);
    for (const p of livePresets) {
      expect(liveCategories).toContain(p.category);
      // Only sources that need a key say where to get one.
      expect(p.keyHint === undefined).toBe(p.key === "none");
      expect(p.keyUrl === undefined).toBe(p.key === "none");
      if (p.keyUrl) expect(p.keyUrl).toMatch(/^https:\/\/[^/]+\.[a-z]+\//);
    }
    expect(livePresets.filter((p) => p.defaultInterval !== undefined).map((p) => [p.id, p.defaultInterval])).toEqual([
      ["twitch", 1],
      ["github_actions", 1],
      ["website", 1],
      ["exchange", 60],
    ]);
  });

  it("labels world currencies with code and name", () => {
    expect(worldCurrencies).toHaveLength(21);
    expect(worldCurrencies[0].label).toBe("USD · US dollar");
    expect(liveOptionLabel(worldCurrencies, "pln")).toBe("PLN · Polish złoty");
    expect(liveOptionLabel(worldCurrencies, "xxx")).toBe("");
  });
});

// Every build, as written: url, method, the optional keys, json_path, format, currency.
describe("builds", () => {
  const shopifyBody = (days: string) =>
    JSON.stringify({ query: `{ ordersCount(query: "created_at:>='{{date-${days}}}'", limit: null) { count } }` });
  const hogql = (query: string, region = "us") => ({
    url: `https://${region}.posthog.com/api/projects/4242/query/`,
    method: "POST",
    body: JSON.stringify({ query: { kind: "HogQLQuery", query }, name: "Kestrova live value" }),
    json_path: "results[0][0]",
    format: "number",
  });

  it.each<[string, LiveParams, unknown]>([
    ["stripe", {}, { url: "https://api.stripe.com/v1/balance", method: "GET", json_path: "available[0].amount", format: "cents_currency", currency: "usd" }],
    ["stripe", { metric: "pending", currency: "eur" }, { url: "https://api.stripe.com/v1/balance", method: "GET", json_path: "pending[0].amount", format: "cents_currency", currency: "eur" }],
    ["lemonsqueezy", {}, { url: "https://api.lemonsqueezy.com/v1/stores", method: "GET", json_path: "data[0].attributes.thirty_day_revenue", format: "cents_currency", currency: "usd" }],
    ["lemonsqueezy", { metric: "total_sales" }, { url: "https://api.lemonsqueezy.com/v1/stores", method: "GET", json_path: "data[0].attributes.total_sales", format: "number", currency: "usd" }],
    ["shopify", { shop: " https://My-Store.myshopify.com/admin/orders " }, { url: "https://My-Store.myshopify.com/admin/api/2026-10/graphql.json", method: "POST", body: shopifyBody("0"), auth_header: "X-Shopify-Access-Token", json_path: "data.ordersCount.count", format: "number" }],
    ["shopify", { shop: "acme", days: "29" }, { url: "https://acme.myshopify.com/admin/api/2026-10/graphql.json", method: "POST", body: shopifyBody("29"), auth_header: "X-Shopify-Access-Token", json_path: "data.ordersCount.count", format: "number" }],
    ["shopify", { shop: "" }, null],
    ["shopify", { shop: "my_store" }, null],
    ["shopify", { shop: "-store" }, null],
    ["youtube", { channel: "@Some.Channel-1" }, { url: "https://www.googleapis.com/youtube/v3/channels?part=statistics&forHandle=%40Some.Channel-1", method: "GET", auth_query: "key", json_path: "items[0].statistics.subscriberCount", format: "number" }],
    ["youtube", { channel: "https://www.youtube.com/@handle/videos", metric: "viewCount" }, { url: "https://www.googleapis.com/youtube/v3/channels?part=statistics&forHandle=%40handle", method: "GET", auth_query: "key", json_path: "items[0].statistics.viewCount", format: "number" }],
    ["youtube", { channel: "https://youtube.com/channel/UC_x5XG1OV2P6uZZ5FSM9Ttw?x=1" }, { url: "https://www.googleapis.com/youtube/v3/channels?part=statistics&id=UC_x5XG1OV2P6uZZ5FSM9Ttw", method: "GET", auth_query: "key", json_path: "items[0].statistics.subscriberCount", format: "number" }],
    ["youtube", { channel: "UC_x5XG1OV2P6uZZ5FSM9Ttw" }, { url: "https://www.googleapis.com/youtube/v3/channels?part=statistics&id=UC_x5XG1OV2P6uZZ5FSM9Ttw", method: "GET", auth_query: "key", json_path: "items[0].statistics.subscriberCount", format: "number" }],
    ["youtube", { channel: "bare.handle" }, { url: "https://www.googleapis.com/youtube/v3/channels?part=statistics&forHandle=%40bare.handle", method: "GET", auth_query: "key", json_path: "items[0].statistics.subscriberCount", format: "number" }],
    ["youtube", { channel: "two words" }, null],
    ["youtube", { channel: "" }, null],
    ["plausible", { site_id: "https://example.com/blog" }, { url: "https://plausible.io/api/v2/query", method: "POST", body: '{"site_id":"example.com","metrics":["visitors"],"date_range":"day"}', json_path: "results[0].metrics[0]", format: "number" }],
    ["plausible", { site_id: " https:// " }, null],
    ["posthog", { project_id: " 4242 " }, hogql("SELECT count(DISTINCT person_id) FROM events WHERE event = '$pageview' AND timestamp >= toStartOfDay(now())")],
    ["posthog", { project_id: "4242", region: "eu", metric: "pageviews_today" }, hogql("SELECT count() FROM events WHERE event = '$pageview' AND timestamp >= toStartOfDay(now())", "eu")],
    ["posthog", { project_id: "4242", metric: "visitors_7d" }, hogql("SELECT count(DISTINCT person_id) FROM events WHERE event = '$pageview' AND timestamp >= now() - INTERVAL 7 DAY")],
    ["posthog", { project_id: "4242", metric: "event_today", event: " it's \\ on " }, hogql("SELECT count() FROM events WHERE event = 'it\\'s \\\\ on' AND timestamp >= toStartOfDay(now())")],
    ["posthog", { project_id: "4242", metric: "event_today", event: " " }, null],
    ["posthog", { project_id: "12a" }, null],
    ["posthog", { project_id: "" }, null],
    ["producthunt", { post: "https://www.producthunt.com/posts/my-launch/reviews?ref=x" }, { url: "https://api.producthunt.com/v2/api/graphql", method: "POST", body: JSON.stringify({ query: '{ post(slug: "my-launch") { votesCount } }' }), json_path: "data.post.votesCount", format: "number" }],
    ["producthunt", { post: "my_launch-2", metric: "commentsCount" }, { url: "https://api.producthunt.com/v2/api/graphql", method: "POST", body: JSON.stringify({ query: '{ post(slug: "my_launch-2") { commentsCount } }' }), json_path: "data.post.commentsCount", format: "number" }],
    ["producthunt", { post: "my.launch" }, null],
    ["hackernews", { item: "https://news.ycombinator.com/item?id=8863" }, { url: "https://hacker-news.firebaseio.com/v0/item/8863.json", method: "GET", json_path: "score", format: "number" }],
    ["hackernews", { item: "12", metric: "descendants" }, null],
    ["hackernews", { metric: "karma", user: "https://news.ycombinator.com/user?id=pg" }, { url: "https://hacker-news.firebaseio.com/v0/user/pg.json", method: "GET", json_path: "karma", format: "number" }],
    ["hackernews", { metric: "karma", user: "a?id=x&id=dang" }, { url: "https://hacker-news.firebaseio.com/v0/user/dang.json", method: "GET", json_path: "karma", format: "number" }],
    ["hackernews", { metric: "karma", user: "no way" }, null],
    ["twitch", { channel: "https://www.twitch.tv/some_streamer/" }, { url: "https://decapi.me/twitch/viewercount/some_streamer", method: "GET", response: "text", json_path: ".", format: "number" }],
    ["twitch", { channel: "@streamer", metric: "uptime" }, { url: "https://decapi.me/twitch/uptime/streamer", method: "GET", response: "text", json_path: ".", format: "text" }],
    ["twitch", { channel: "ab" }, null],
    ["github", { repo: "https://github.com/facebook/react.git" }, { url: "https://api.github.com/repos/facebook/react", method: "GET", json_path: "stargazers_count", format: "number" }],
    ["github", { repo: "owner/re.po/", metric: "forks_count" }, { url: "https://api.github.com/repos/owner/re.po", method: "GET", json_path: "forks_count", format: "number" }],
    ["github", { repo: "https://github.com/facebook/react/issues" }, null],
    ["github", { repo: "react" }, null],
    ["npm", { package: "https://www.npmjs.com/package/@scope/name" }, { url: "https://api.npmjs.org/downloads/point/last-day/@scope/name", method: "GET", json_path: "downloads", format: "number" }],
    ["npm", { package: " react ", period: "last-month" }, { url: "https://api.npmjs.org/downloads/point/last-month/react", method: "GET", json_path: "downloads", format: "number" }],
    ["npm", { package: "a/b" }, null],
    ["vercel", { project: "my-app" }, { url: "https://api.vercel.com/v7/deployments?limit=1&target=production&projectId=my-app", method: "GET", json_path: "deployments[0].state", format: "text" }],
    ["vercel", { project: "my-app", team: " acme " }, { url: "https://api.vercel.com/v7/deployments?limit=1&target=production&projectId=my-app&slug=acme", method: "GET", json_path: "deployments[0].state", format: "text" }],
    ["vercel", { project: "my-app", team: "not a slug" }, { url: "https://api.vercel.com/v7/deployments?limit=1&target=production&projectId=my-app", method: "GET", json_path: "deployments[0].state", format: "text" }],
    ["vercel", { project: "my app" }, null],
    ["github_actions", { repo: "https://github.com/facebook/react/actions/runs", branch: "feature/x" }, { url: "https://api.github.com/repos/facebook/react/actions/runs?per_page=1&branch=feature%2Fx", method: "GET", json_path: "workflow_runs[0].conclusion|workflow_runs[0].status", format: "text" }],
    ["github_actions", { repo: "o/r.git", branch: "bad branch" }, { url: "https://api.github.com/repos/o/r/actions/runs?per_page=1", method: "GET", json_path: "workflow_runs[0].conclusion|workflow_runs[0].status", format: "text" }],
    ["github_actions", { repo: "solo" }, null],
    ["website", { url: "example.com/health" }, { url: "https://example.com/health", method: "GET", response: "status", json_path: ".", format: "text" }],
    ["website", { url: " http://intra.example:8080 " }, { url: "http://intra.example:8080", method: "GET", response: "status", json_path: ".", format: "text" }],
    ["website", { url: "localhost" }, null],
    ["website", { url: "HTTPS://example.com" }, null],
    ["website", { url: "https://.com" }, null],
    ["website", { url: "" }, null],
    ["jira", { site: "acme" }, { url: "https://acme.atlassian.net/rest/api/3/search/approximate-count", method: "POST", body: '{"jql":"assignee = currentUser() AND statusCategory != Done"}', auth_basic: "{key}", json_path: "count", format: "number" }],
    ["jira", { site: "https://Acme.atlassian.net/jira/boards", query: "unassigned", project: " help " }, { url: "https://acme.atlassian.net/rest/api/3/search/approximate-count", method: "POST", body: '{"jql":"project = help AND assignee IS EMPTY AND statusCategory != Done"}', auth_basic: "{key}", json_path: "count", format: "number" }],
    ["jira", { site: "acme.atlassian.net", query: "custom", jql: ' priority = "High" ' }, { url: "https://acme.atlassian.net/rest/api/3/search/approximate-count", method: "POST", body: '{"jql":"priority = \\"High\\""}', auth_basic: "{key}", json_path: "count", format: "number" }],
    ["jira", { site: "acme", query: "unassigned", project: "1AB" }, null],
    ["jira", { site: "acme", query: "custom", jql: "  " }, null],
    ["jira", { site: "acme.example.com" }, null],
    ["zendesk", { subdomain: "https://acme.zendesk.com/agent" }, { url: "https://acme.zendesk.com/api/v2/search/count?query=type%3Aticket%20status%3Csolved", method: "GET", auth_basic: "{key_user}/token:{key_secret}", json_path: "count", format: "number" }],
    ["zendesk", { subdomain: "acme", query: "status<solved assignee:me" }, { url: "https://acme.zendesk.com/api/v2/search/count?query=type%3Aticket%20status%3Csolved%20assignee%3Ame", method: "GET", auth_basic: "{key_user}/token:{key_secret}", json_path: "count", format: "number" }],
    ["zendesk", { subdomain: "acme.freshdesk.com" }, null],
    ["freshdesk", { domain: "acme.freshdesk.com" }, { url: "https://acme.freshdesk.com/api/v2/search/tickets?query=%22status%3A2%22", method: "GET", auth_basic: "{key}:X", json_path: "total", format: "number" }],
    ["freshdesk", { domain: "acme", query: "status:2 OR status:3" }, { url: "https://acme.freshdesk.com/api/v2/search/tickets?query=%22status%3A2%20OR%20status%3A3%22", method: "GET", auth_basic: "{key}:X", json_path: "total", format: "number" }],
    ["freshservice", { domain: "https://acme.freshservice.com/a/tickets", query: "status:3" }, { url: "https://acme.freshservice.com/api/v2/tickets/filter?query=%22status%3A3%22", method: "GET", auth_basic: "{key}:X", json_path: "total", format: "number" }],
    ["freshservice", { domain: "acme.zendesk.com" }, null],
    ["exchange", {}, { url: "https://cdn.jsdelivr.net/npm/@fawazahmed0/currency-api@latest/v1/currencies/usd.min.json", method: "GET", json_path: "usd.eur", format: "currency", currency: "eur" }],
    ["exchange", { from: "gel", to: "amd" }, { url: "https://cdn.jsdelivr.net/npm/@fawazahmed0/currency-api@latest/v1/currencies/gel.min.json", method: "GET", json_path: "gel.amd", format: "currency", currency: "amd" }],
    ["crypto", {}, { url: "https://api.coingecko.com/api/v3/simple/price?ids=bitcoin&vs_currencies=usd", method: "GET", json_path: "bitcoin.usd", format: "currency", currency: "usd" }],
    ["crypto", { coin: "the-open-network", vs: "try" }, { url: "https://api.coingecko.com/api/v3/simple/price?ids=the-open-network&vs_currencies=try", method: "GET", json_path: "the-open-network.try", format: "currency", currency: "try" }],
  ])("%s %j", (id, params, expected) => {
    const result = build(id, params);
    expect(result).toEqual(expected);
    // Key order is the written order.
    if (expected) expect(Object.keys(result!)).toEqual(Object.keys(expected));
  });

  it("gives every build the four keys and an https address, apart from a typed http website", () => {
    for (const p of livePresets) {
      const spec = newLiveSpecForPreset(p.id);
      if (spec.url === "") continue;
      expect(spec.url.startsWith("https://")).toBe(true);
      expect(typeof spec.json_path).toBe("string");
      expect(typeof spec.format).toBe("string");
    }
  });
});

describe("suggested names", () => {
  const name = (id: string, params: LiveParams = {}) =>
    findLivePreset(id)!.suggestName({ ...newLiveSpecForPreset(id).params, ...params });

  it.each([
    ["stripe", {}, "Stripe available balance"],
    ["lemonsqueezy", { metric: "total_sales" }, "Sales, all time"],
    ["shopify", { days: "6" }, "Orders, last 7 days"],
    ["youtube", { metric: "videoCount" }, "YouTube videos"],
    ["plausible", { range: "30d" }, "Visitors · last 30 days"],
    ["posthog", {}, "Visitors today"],
    ["posthog", { metric: "event_today", event: "signup" }, "signup today"],
    ["posthog", { metric: "event_today", event: "" }, "One event, count today"],
    ["producthunt", {}, "PH upvotes"],
    ["hackernews", {}, "HN points"],
    ["hackernews", { metric: "descendants" }, "HN comments"],
    ["hackernews", { metric: "karma" }, "HN karma"],
    ["twitch", { metric: "followcount" }, "Followers"],
    ["github", { repo: "https://github.com/facebook/react/" }, "react stars"],
    ["github", {}, "Repo stars"],
    ["npm", { package: " @scope/pkg " }, "@scope/pkg downloads"],
    ["npm", {}, "npm downloads"],
    ["vercel", {}, "Vercel deploy"],
    ["github_actions", { repo: "o/r" }, "r build"],
    ["github_actions", {}, "Last build"],
    ["website", { url: "https://status.example.com/health?x" }, "status.example.com status"],
    ["website", {}, "Site status"],
    ["jira", {}, "My open issues"],
    ["jira", { query: "unassigned", project: "help" }, "HELP unassigned"],
    ["zendesk", {}, "Unsolved tickets"],
    ["freshservice", { query: "status:3" }, "Pending tickets"],
    ["exchange", {}, "USD → EUR"],
    ["crypto", { coin: "ripple" }, "XRP"],
  ])("%s %j suggests %j", (id, params, expected) => expect(name(id, params)).toBe(expected));
});

describe("newLiveSpecForPreset", () => {
  it("starts a custom source empty", () => {
    const spec = newLiveSpecForPreset("custom");
    expect(JSON.stringify(spec)).toBe('{"preset":"custom","params":{},"url":"","method":"GET","json_path":"","format":"number","interval_min":5}');
    expect(isLiveSpecComplete(spec)).toBe(false);
  });

  it("makes an exchange rate complete at once, US dollars in euros hourly", () => {
    const spec = newLiveSpecForPreset("exchange");
    expect(spec.params).toEqual({ from: "usd", to: "eur" });
    expect(spec).toMatchObject({ interval_min: 60, json_path: "usd.eur", format: "currency", currency: "eur" });
    expect(isLiveSpecComplete(spec)).toBe(true);
  });

  it("makes a crypto price complete at once; a store needs its address first", () => {
    expect(newLiveSpecForPreset("crypto")).toMatchObject({ json_path: "bitcoin.usd", interval_min: 5 });
    expect(isLiveSpecComplete(newLiveSpecForPreset("crypto"))).toBe(true);
    const shop = newLiveSpecForPreset("shopify");
    expect(shop.url).toBe("");
    expect(shop.params).toEqual({ shop: "", days: "0" });
    expect(isLiveSpecComplete(shop)).toBe(false);
  });
});

describe("applyLivePreset", () => {
  it("keeps the preset, inputs, key and interval in front and drops what the old build set", () => {
    const old = {
      json_path: "x",
      currency: "eur",
      body: "{}",
      auth_header: "X-Old",
      interval_min: 15,
      preset: "shopify",
      key_id: "live-1",
      params: { shop: "acme", days: "6" },
      url: "https://old",
      extra: true,
    };
    const spec = applyLivePreset(old);
    expect(Object.keys(spec)).toEqual(["preset", "params", "key_id", "interval_min", "url", "method", "json_path", "format", "body", "auth_header"]);
    expect(spec).toMatchObject({ key_id: "live-1", interval_min: 15, auth_header: "X-Shopify-Access-Token", format: "number" });
    expect(spec.currency).toBeUndefined();
    expect(spec.extra).toBeUndefined();
  });

  it("gives an empty address when the inputs make no request, and leaves out keys the live spec lacks", () => {
    const spec = applyLivePreset({ preset: "github", params: { repo: "nope", metric: "forks_count" }, url: "https://api.github.com/repos/a/b", body: "x" });
    expect(JSON.stringify(spec)).toBe('{"preset":"github","params":{"repo":"nope","metric":"forks_count"},"url":"","method":"GET","json_path":"","format":"number"}');
  });

  it("leaves a custom or unknown source as it is", () => {
    const custom = { preset: "custom", params: {}, url: "https://api.example.org/stats", body: "{}", auth_header: "X-Key", json_path: "a" };
    expect(applyLivePreset(custom)).toBe(custom);
    const unknown = { preset: "gone", url: "https://x", json_path: "a" };
    expect(applyLivePreset(unknown)).toBe(unknown);
  });
});

describe("helpers", () => {
  it.each([
    ["  my-launch  ", undefined, "my-launch"],
    ["https://www.producthunt.com/posts/my-launch?ref=x", "posts", "my-launch"],
    ["https://www.producthunt.com/products/thing/launches/my-launch#c", "posts", "my-launch"],
    ["https://x.tv/a/posts", "posts", "posts"],
    ["https://twitch.tv/streamer/", undefined, "streamer"],
    ["a/b?x=1/2", undefined, "b"],
    ["///", undefined, ""],
    [undefined, undefined, ""],
  ])("lastPathSegment(%j, %j) = %j", (text, marker, expected) => {
    expect(lastPathSegment(text, marker)).toBe(expected);
  });

  it.each([
    ["acme", "acme"],
    [" https://ACME.zendesk.com/agent/tickets ", "acme"],
    ["acme.zendesk.com", "acme"],
    ["http://my-co.zendesk.com", "my-co"],
    ["acme.example.com", null],
    ["-acme", null],
    ["HTTPS://acme.zendesk.com", null],
    ["", null],
    [undefined, null],
  ])("serviceSubdomain(%j) = %j", (address, expected) => {
    expect(serviceSubdomain(address, "zendesk.com")).toBe(expected);
  });

  it("quotes HogQL strings", () => {
    expect(hogqlString("plain")).toBe("'plain'");
    expect(hogqlString("it's a \\ path")).toBe("'it\\'s a \\\\ path'");
  });
});

// Serves ui/dist on 127.0.0.1 and drives Debian's Chromium headless with a throwaway profile.
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";

const uiRoot = resolve(import.meta.dirname, "..");
const distDir = join(uiRoot, "dist");

const mimeTypes: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".json": "application/json",
};

export interface Harness {
  baseUrl: string;
  context: BrowserContext;
  /** Uncaught errors of every page opened so far. */
  pageErrors: Error[];
  /** Opens a page of dist/ with the fake core installed before any of the page's scripts run. */
  open(path: string, init?: FakeCoreInit): Promise<Page>;
  /** Paths of the scripts a page opened with `open` has requested so far. */
  scriptsOf(page: Page): string[];
  close(): Promise<void>;
}

export interface FakeCoreInit {
  config?: unknown;
}

async function serveDist(): Promise<Server> {
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://127.0.0.1").pathname);
    const file = normalize(join(distDir, path === "/" ? "index.html" : path));
    if (!file.startsWith(distDir)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { "Content-Type": mimeTypes[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  return server;
}

const bundles = new Map<string, Promise<string>>();

/** Bundles a TypeScript entry of the test code (path from ui/) into one classic script, once per run. */
export function testScript(entry: string): Promise<string> {
  let bundle = bundles.get(entry);
  if (!bundle) {
    bundle = (async () => {
      const { build } = await import("vite");
      const out = await build({
        configFile: false,
        logLevel: "silent",
        root: uiRoot,
        // Library builds leave process.env alone; React's entry reads NODE_ENV. Under the test runner the JSX
        // is compiled for React's development build, so that is the one to pick.
        define: { "process.env.NODE_ENV": JSON.stringify("development") },
        build: {
          write: false,
          minify: false,
          lib: { entry: join(uiRoot, entry), formats: ["iife"], name: "kestrovaTestScript" },
        },
      });
      for (const o of Array.isArray(out) ? out : [out]) {
        if ("output" in o) return o.output[0].code;
      }
      throw new Error(`bundling ${entry} produced no output`);
    })();
    bundles.set(entry, bundle);
  }
  return bundle;
}

export async function startHarness(): Promise<Harness> {
  if (!existsSync(join(distDir, "index.html"))) {
    throw new Error("ui/dist is missing: run `npm run build` first");
  }
  const server = await serveDist();
  const baseUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  const profile = await mkdtemp(join(tmpdir(), "kestrova-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport: { width: 1280, height: 800 },
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      "--disable-quic",
    ],
  });
  const script = await testScript("src/testing/installFakeCore.ts");
  const pageErrors: Error[] = [];
  const scripts = new WeakMap<Page, string[]>();

  return {
    baseUrl,
    context,
    pageErrors,
    async open(path, init = {}) {
      const page = await context.newPage();
      page.on("pageerror", (err) => pageErrors.push(err));
      const requested: string[] = [];
      scripts.set(page, requested);
      page.on("request", (r) => {
        if (r.resourceType() === "script") requested.push(new URL(r.url()).pathname);
      });
      await page.addInitScript({ content: `window.__kestrovaFakeCoreInit = ${JSON.stringify(init)};\n${script}` });
      await page.goto(baseUrl + path);
      return page;
    },
    scriptsOf: (page) => scripts.get(page) ?? [],
    async close() {
      await context.close();
      await new Promise<void>((done) => server.close(() => done()));
      await rm(profile, { recursive: true, force: true });
    },
  };
}

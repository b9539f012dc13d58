/// <reference types="vitest/config" />
import { resolve } from "node:path";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

const page = (name: string) => resolve(import.meta.dirname, name);

export default defineConfig({
  plugins: [react()],
  worker: {
    // The Markdown parser decodes character references through a document element in a browser build; a
    // worker has no document, so it takes the package's own build for workers.
    plugins: () => [
      {
        name: "worker-entities",
        enforce: "pre" as const,
        resolveId: (source: string) =>
          source === "decode-named-character-reference" ? resolve(import.meta.dirname, "node_modules/decode-named-character-reference/index.js") : null,
      },
    ],
  },
  // The shell serves dist/ from its own scheme root, so asset paths stay absolute.
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // WebKitGTK knows modulepreload; the polyfill would only add a chunk.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: {
        main: page("index.html"),
        settings: page("settings.html"),
        onboarding: page("onboarding.html"),
      },
      output: {
        // One shared module for all three pages: React, the model helpers, themes, the bridge, the display of
        // live values and the bundler's helper for loading a chunk later. Page-specific data (the library, the
        // live presets) stays in chunks of its own.
        codeSplitting: {
          groups: [
            {
              name: "themes",
              test: /node_modules[\\/](react|react-dom|scheduler)[\\/]|src[\\/]shared[\\/]|src[\\/]live[\\/]liveDisplay\.ts$|vite[\\/]preload-helper/,
            },
            // The built-in library, shared by the settings window and the onboarding page; after the shared
            // group, so the model helpers it uses stay in the shared module.
            { name: "library", test: /src[\\/]library[\\/]/ },
          ],
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/testing/setup.ts"],
    // make test runs this suite beside the core's and the desktop suites: on a busy machine rendering a whole
    // settings tab takes longer than vitest's 5 s default, which would fail a test that is only slow.
    testTimeout: 30_000,
  },
});

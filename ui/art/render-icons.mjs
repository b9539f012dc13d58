// Renders art/icon.svg into the program icons under public/ (run by hand after changing the artwork):
// 32x32.png (window and tray icon), 64x64.png (drawn in screenshots) and the favicon vite.svg.
import { copyFile, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";

const ui = resolve(import.meta.dirname, "..");
const svg = await readFile(join(ui, "art/icon.svg"), "utf8");
const profile = await mkdtemp(join(tmpdir(), "kestrova-icons-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
});
try {
  for (const size of [32, 64]) {
    const page = await context.newPage();
    await page.setViewportSize({ width: size, height: size });
    await page.setContent(
      `<style>html,body{margin:0;background:transparent}svg{display:block;width:${size}px;height:${size}px}</style>${svg}`,
    );
    await writeFile(join(ui, `public/${size}x${size}.png`), await page.screenshot({ omitBackground: true }));
    await page.close();
  }
  await copyFile(join(ui, "art/icon.svg"), join(ui, "public/vite.svg"));
} finally {
  await context.close();
  await rm(profile, { recursive: true, force: true });
}

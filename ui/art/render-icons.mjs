// Renders art/icon.svg into the program icons (run by hand after changing the artwork; the PNGs are kept in
// the repository, so a build needs no renderer): art/icons/<n>x<n>.png in every size a desktop asks for (the
// window icon list and the icon theme), public/32x32.png (the tray icon), public/64x64.png (drawn in
// screenshots) and the favicon public/vite.svg.
import { copyFile, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";

// The sizes of the hicolor icon theme's application folders that window lists and switchers pick from.
const sizes = [16, 24, 32, 48, 64, 128, 256];
const pageSizes = [32, 64];

const ui = resolve(import.meta.dirname, "..");
const svg = await readFile(join(ui, "art/icon.svg"), "utf8");
const profile = await mkdtemp(join(tmpdir(), "kestrova-icons-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
});
try {
  await mkdir(join(ui, "art/icons"), { recursive: true });
  for (const size of sizes) {
    const page = await context.newPage();
    await page.setViewportSize({ width: size, height: size });
    await page.setContent(
      `<style>html,body{margin:0;background:transparent}svg{display:block;width:${size}px;height:${size}px}</style>${svg}`,
    );
    const png = await page.screenshot({ omitBackground: true });
    await writeFile(join(ui, `art/icons/${size}x${size}.png`), png);
    if (pageSizes.includes(size)) await writeFile(join(ui, `public/${size}x${size}.png`), png);
    await page.close();
  }
  await copyFile(join(ui, "art/icon.svg"), join(ui, "public/vite.svg"));
} finally {
  await context.close();
  await rm(profile, { recursive: true, force: true });
}

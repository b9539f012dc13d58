// The whole library checked against its contract: which pages, in which order, with which facts, and the totals
// that the snippets must meet. While pages are still being written, `written` limits the per-snippet checks to
// the pages that have content and the totals wait for the full set.
import { describe, expect, it } from "vitest";
import { layoutForBudget } from "../shared/grid";
import { pageColors } from "../shared/pageColors";
import { getLibraryPage, libraryPages, libraryPagesById, libraryTags, roles } from "./index";

const expectedPages = `git|Git Essentials|🔀|14 javascript|JavaScript|🟨|12 typescript|TypeScript|🔷|11 python|Python|🐍|12
react|React|⚛️|11 sql|SQL|🗃️|12 css|CSS|🎨|12 html|HTML|🌐|10 regex|Regex|.*|10 vim|Vim|Vi|12
vscode|VS Code Shortcuts|VS|12 npm|npm / Yarn / pnpm|npm|12 http-status|HTTP Status Codes|HTTP|15 rust|Rust|Rs|12
go|Go|Go|12 docker|Docker|🐳|13 kubernetes|Kubernetes|⚙️|12 linux-cli|Linux / Shell|🖥️|16 ssh|SSH|🔐|10
nginx|Nginx|🌐|9 ci-cd|CI/CD (GitHub Actions)|🚀|8 networking|Networking|🔌|11 python-data|Python for Data|🐍|12
pandas-numpy|Pandas & NumPy|📊|13 jupyter|Jupyter Shortcuts|📓|10 statistics|Statistics Reference|📈|14
matplotlib|Matplotlib / Plotting|🎨|12 r-basics|R Basics|📊|10 figma|Figma Shortcuts|🎨|16 adobe-xd|Adobe XD|📐|9
sketch|Sketch|💎|10 design-principles|Design Principles|📏|10 color-theory|Color Theory & Formats|🌈|10
typography|Typography|🖤|10 accessibility|Accessibility Checklist|♿|10 photoshop|Photoshop Shortcuts|🎨|12
illustrator|Illustrator Shortcuts|✒️|12 canva|Canva Tips|🖼️|10 print-specs|Print Specs|🖨️|10 markdown|Markdown|📝|10
wordpress|WordPress Shortcuts|🌐|10 copywriting|Copywriting Formulas|✍️|10 email-templates|Email Templates|📧|10
seo|SEO Checklist|🔍|10 social-media-sizes|Social Media Sizes|📱|10 google-analytics|Google Analytics|📊|10
google-ads|Google Ads|💰|10 meta-ads|Meta/Facebook Ads|📢|10 utm-parameters|UTM Parameters|🏷️|8
email-marketing|Email Marketing|✉️|10 premiere-pro|Premiere Pro Shortcuts|🎬|12 davinci-resolve|DaVinci Resolve|🎥|12
after-effects|After Effects|🌟|12 video-formats|Video Formats & Codecs|📼|12 color-grading|Color Grading|🎨|12
ffmpeg|FFmpeg Commands|🖥️|8 agile-scrum|Agile / Scrum|🔄|10 jira|Jira Shortcuts|📋|10
meeting-templates|Meeting Templates|📅|10 user-stories|User Story Formats|📝|10
prioritization|Prioritization Frameworks|🎯|10 okrs|OKRs|🏆|8 lightroom|Lightroom Shortcuts|📷|12
camera-settings|Camera Settings|📸|12 composition|Composition Rules|🖼️|10 photo-formats|Photo File Formats|📁|9
ableton|Ableton Live Shortcuts|🎹|12 fl-studio|FL Studio Shortcuts|🎵|12 audio-terms|Audio Terms|🔊|10
midi|MIDI Reference|🎶|8 mixing|Mixing Basics|🎛️|10 blender|Blender Shortcuts|🧊|12 unity|Unity Shortcuts|🎮|12
unreal|Unreal Engine|🔧|12 3d-formats|3D File Formats|📦|12 modeling-terms|3D Modeling Terms|🖥️|10
shaders|Shader Basics|✨|10 starter-developer|Developer Starter|💻|9 starter-designer|Graphic Designer Starter|🎨|13
starter-devops|DevOps Starter|🔧|12 starter-data-science|Data Science Starter|📊|12
starter-creator|Content Creator Starter|✍️|12 starter-video|Video Editor Starter|🎬|12
starter-student|Student Starter|📚|12 starter-language|Language Learner Starter|🌍|10
starter-founder|Startup Founder Starter|🚀|12 starter-freelancer|Freelancer Starter|💼|12
starter-support|Customer Support Starter|🎧|12 demo-showcase|Demo Showcase|🎯|10`
  .split(/(?<=\|\d+)\s+/)
  .map((item) => {
    const [id, name, icon, count] = item.trim().split("|");
    return { id, name, icon, count: Number(count) };
  });

const expectedTags: Record<string, string> = {
  "3d": "blender unity unreal 3d-formats modeling-terms shaders",
  audio: "ableton fl-studio audio-terms midi mixing",
  business: "starter-founder starter-freelancer",
  creative: "photoshop illustrator canva print-specs starter-creator",
  data: "python sql python-data pandas-numpy jupyter statistics matplotlib r-basics starter-data-science",
  demo: "demo-showcase",
  design: "css html figma adobe-xd sketch design-principles color-theory typography accessibility starter-designer",
  dev: "git javascript typescript python react sql css html regex vim vscode npm http-status rust go docker linux-cli ffmpeg starter-developer",
  devops: "docker kubernetes linux-cli ssh nginx ci-cd networking starter-devops",
  education: "starter-student starter-language",
  marketing: "seo social-media-sizes google-analytics google-ads meta-ads utm-parameters email-marketing",
  photo: "lightroom camera-settings composition photo-formats",
  productivity: "agile-scrum jira meeting-templates user-stories prioritization okrs",
  reference:
    "regex http-status networking statistics design-principles color-theory typography accessibility print-specs markdown social-media-sizes utm-parameters video-formats agile-scrum prioritization camera-settings composition photo-formats audio-terms midi 3d-formats modeling-terms",
  starter:
    "starter-developer starter-designer starter-devops starter-data-science starter-creator starter-video starter-student starter-language starter-founder starter-freelancer starter-support demo-showcase",
  support: "starter-support",
  video: "premiere-pro davinci-resolve after-effects video-formats color-grading ffmpeg starter-video",
  writing: "markdown wordpress copywriting email-templates",
};

const firstTagNotReference: Record<string, string[]> = {
  python: ["dev", "data"],
  sql: ["dev", "data"],
  css: ["dev", "design"],
  html: ["dev", "design"],
  docker: ["dev", "devops"],
  "linux-cli": ["dev", "devops"],
  ffmpeg: ["video", "dev"],
};

const budgets: Record<number, string> = {
  15: "utm-parameters okrs photo-formats midi",
  30: "sql http-status kubernetes linux-cli pandas-numpy statistics",
  20: "html regex npm ssh networking jupyter matplotlib r-basics adobe-xd sketch design-principles color-theory typography accessibility canva print-specs markdown wordpress copywriting email-templates seo social-media-sizes google-analytics google-ads meta-ads email-marketing agile-scrum jira meeting-templates user-stories prioritization composition audio-terms mixing modeling-terms shaders",
};

const pageNames: Record<string, string> = {
  "starter-designer": "Graphic Designer",
  "starter-creator": "Content Creator",
  "starter-language": "Learn Spanish",
  "starter-founder": "Startup Founder",
  "starter-support": "Customer Support",
  "demo-showcase": "My Workspace",
};

const starterColors: Record<string, string> = {
  "starter-developer": "#3b82f6",
  "starter-designer": "#a855f7",
  "starter-devops": "#22c55e",
  "starter-data-science": "#06b6d4",
  "starter-creator": "#ec4899",
  "starter-video": "#ef4444",
  "starter-student": "#6366f1",
  "starter-language": "#f97316",
  "starter-founder": "#f59e0b",
  "starter-freelancer": "#14b8a6",
  "starter-support": "#10b981",
  "demo-showcase": "#6366f1",
};

const totals = {
  snippets: 983,
  spans: { "2x1": 696, "1x1": 167, "3x1": 79, "2x2": 19, "3x2": 6, "1x2": 16 } as Record<string, number>,
  types: { text: 800, link: 21, code: 111, countdown: 11, secret: 11, file: 11, showcase: 10, color: 8 } as Record<
    string,
    number
  >,
  withPlaceholders: 212,
  emptyDescriptions: 4,
};

const placeholder = /\{\{[^}]+\}\}/; // as the overlay finds them
// Names and descriptions are spelled the US way ("MonoBehaviour" is Unity's own name).
const britishSpelling = /colour|centre|\bgrey|flavour|honour|labelled|neighbour|modelling|optimis|summaris|practise|favourite|organis|cancell/i;
const written = libraryPages.filter((p) => p.page.snippets.length > 0);
const complete = written.length === libraryPages.length;

const tally = (keys: string[]) => keys.reduce<Record<string, number>>((acc, k) => ((acc[k] = (acc[k] ?? 0) + 1), acc), {});

describe("built-in library", () => {
  it("lists the pages in order with their facts and templates", () => {
    expect(libraryPages.map((p) => [p.id, p.name, p.icon])).toEqual(expectedPages.map((p) => [p.id, p.name, p.icon]));
    expect([...libraryPagesById.keys()]).toEqual(expectedPages.map((p) => p.id));
    for (const lp of libraryPages) {
      const budget = Object.entries(budgets).find(([, ids]) => ids.split(" ").includes(lp.id))?.[0] ?? "24";
      const starter = lp.tags.includes("starter");
      expect(lp.page, lp.id).toMatchObject({ id: `tl-${lp.id}`, name: pageNames[lp.id] ?? lp.name, cell_budget: +budget });
      expect(lp.page.kind ?? null).toBeNull();
      expect(lp.page.clipboard_config ?? null).toBeNull();
      expect(lp.page.color ?? null, lp.id).toBe(starter ? starterColors[lp.id] : null);
      expect(lp.page.emoji ?? null, lp.id).toBe(starter ? lp.icon : null);
      expect(lp.tags.length === 1 || lp.tags.length === 2).toBe(true);
    }
    expect(libraryPages.filter((p) => p.tags.length === 2)).toHaveLength(41);
    const tableColors = new Set(pageColors.map((c) => c.hex));
    expect(Object.values(starterColors).filter((c) => !tableColors.has(c))).toEqual(["#10b981"]);
    expect(getLibraryPage("git")?.name).toBe("Git Essentials");
    expect(getLibraryPage("no-such-page")).toBeUndefined();
  });

  it("has the tags, sorted, with their members in list order", () => {
    expect(libraryTags).toEqual(Object.keys(expectedTags));
    for (const [tag, ids] of Object.entries(expectedTags)) {
      expect(libraryPages.filter((p) => p.tags.includes(tag)).map((p) => p.id), tag).toEqual(ids.split(" "));
    }
    for (const lp of libraryPages.filter((p) => p.tags.length === 2)) {
      const want = lp.tags.includes("reference")
        ? [lp.tags[0], "reference"]
        : lp.tags.includes("starter")
          ? ["starter", lp.tags[1]]
          : firstTagNotReference[lp.id];
      expect(lp.tags, lp.id).toEqual(want);
    }
  });

  it("places every written snippet inside its grid without overlap, with well-formed fields", () => {
    for (const lp of written) {
      const { cols, rows } = layoutForBudget(lp.page.cell_budget);
      const taken = new Set<string>();
      const ids = new Set<string>();
      for (const s of lp.page.snippets) {
        const where = `${lp.id}/${s.id} ${s.name}`;
        expect(s.id, where).toMatch(/^tl-[a-z0-9]+(-[a-z0-9]+)*-\d+$/);
        expect(ids.has(s.id), where).toBe(false);
        ids.add(s.id);
        expect("size" in s, where).toBe(false);
        expect(s.name.length, where).toBeGreaterThan(0);
        expect(s.name.length, where).toBeLessThanOrEqual(22);
        expect(s.content.length, where).toBeGreaterThan(0);
        expect(s.col, where).not.toBeNull();
        expect(s.row, where).not.toBeNull();
        const col = s.col as number;
        const row = s.row as number;
        expect(col >= 0 && row >= 0 && col + s.col_span <= cols && row + s.row_span <= rows, where).toBe(true);
        for (let y = row; y < row + s.row_span; y++) {
          for (let x = col; x < col + s.col_span; x++) {
            expect(taken.has(`${x},${y}`), where).toBe(false);
            taken.add(`${x},${y}`);
          }
        }
        // Outside the starters, code that Markdown would draw otherwise is a code snippet (drawing.test.tsx).
        if (!lp.tags.includes("starter")) expect(["text", "code"], where).toContain(s.content_type);
        const formats: Record<string, RegExp> = {
          countdown: /^\d{4}-\d{2}-\d{2}(T\d{2}:\d{2})?$/,
          color: /^#[0-9a-f]{6}$/i,
          file: /^(~|\/)/,
          link: /^https?:\/\/\S+$/,
        };
        if (formats[s.content_type]) expect(s.content, where).toMatch(formats[s.content_type]);
        expect(`${s.name} ${s.description}`, where).not.toMatch(britishSpelling);
        // A one-cell text shows what fits there: a few short lines.
        if (s.col_span * s.row_span === 1 && (s.content_type === "text" || s.content_type === "code")) {
          const lines = s.content.split("\n");
          expect(lines.length <= 3 && lines.every((l) => l.length <= 28), where).toBe(true);
        }
      }
      expect(lp.description.length, lp.id).toBeGreaterThan(0);
      expect(lp.description, lp.id).not.toMatch(britishSpelling);
    }
  });

  it("meets the counts per page and the totals of the whole set", () => {
    for (const lp of written) {
      expect(lp.page.snippets.length, lp.id).toBe(expectedPages.find((p) => p.id === lp.id)?.count);
    }
    const all = written.flatMap((p) => p.page.snippets);
    const spans = tally(all.map((s) => `${s.col_span}x${s.row_span}`));
    const types = tally(all.map((s) => s.content_type));
    const withPlaceholders = all.filter((s) => placeholder.test(s.content)).length;
    const emptyDescriptions = all.filter((s) => s.description === "").length;
    if (!complete) {
      // Partial content may not exceed any total.
      for (const [k, n] of Object.entries(spans)) expect(n, k).toBeLessThanOrEqual(totals.spans[k] ?? 0);
      for (const [k, n] of Object.entries(types)) expect(n, k).toBeLessThanOrEqual(totals.types[k] ?? 0);
      expect(withPlaceholders).toBeLessThanOrEqual(totals.withPlaceholders);
      expect(emptyDescriptions).toBeLessThanOrEqual(totals.emptyDescriptions);
      return;
    }
    expect(all).toHaveLength(totals.snippets);
    expect(spans).toEqual(totals.spans);
    expect(types).toEqual(totals.types);
    expect(withPlaceholders).toBe(totals.withPlaceholders);
    expect(emptyDescriptions).toBe(totals.emptyDescriptions);
  });

  it("has roles that suggest only library pages", () => {
    expect(roles).toHaveLength(20);
    const suggested = new Set(roles.flatMap((r) => r.suggestedPageIds));
    for (const id of suggested) expect(getLibraryPage(id), id).toBeDefined();
    for (const r of roles) expect(new Set(r.suggestedPageIds).size, r.id).toBe(r.suggestedPageIds.length);
    expect(suggested.size).toBe(81);
    expect(libraryPages.filter((p) => !suggested.has(p.id)).map((p) => p.id)).toEqual(
      expectedTags.starter.split(" ").filter((id) => !["starter-student", "starter-language", "starter-founder", "starter-freelancer"].includes(id)),
    );
  });
});

// Starter pages: a ready workspace per trade, showing every kind of snippet. The people, firms, addresses,
// accounts and keys in them are invented samples.
import type { PageContent } from "../build";

export const starterPages: Record<string, PageContent> = {
  "demo-showcase": {
    description: "All content types in one page — perfect for demos and feature tours",
    rows: [
      [
        "Meeting Notes",
        "## {{meeting_name}}\n**Date:** {{date}} · **Lead:** {{lead}}\n\n### Agenda\n1. {{topic_1}}\n2. {{topic_2}}\n\n### Decisions\n- {{decision}}\n\n### Action Items\n- [ ] {{action}} — @{{owner}}",
        "Team meeting template — fills in automatically",
        "3x2",
      ],
      [
        "Fetch API",
        'const res = await fetch("/api/users", {\n  method: "POST",\n  headers: {\n    "Content-Type": "application/json",\n    Authorization: `Bearer ${token}`,\n  },\n  body: JSON.stringify({ name: "Alex Sample", email: "alex@example.com" }),\n});\nconst user = await res.json();',
        "REST API call template",
        "2x2",
        "code",
      ],
      ["Launch Day", "2026-04-15", "Product launch countdown", "1x1", "countdown"],
      ["Brand", "#6366f1", "Primary brand color — indigo", "1x1", "color"],
      ["GitHub", "https://github.com/alex-sample", "Jump to profile", "2x1", "link"],
      [
        "Email Signature",
        "Best regards,\n**Alex Sample**\nSoftware Engineer\nalex@example.com · github.com/alex-sample",
        "Copy-paste into any email",
        "2x2",
      ],
      ["Staging Key", "sk_test_4f8a2c9e1b7d3f6a0e5c", "API token — hidden until copied", "1x1", "secret"],
      ["Accent", "#f59e0b", "Brand accent — amber", "1x1", "color"],
      ["Weekly Status", "**Status — {{week}}**\n✅ {{completed}}\n🔄 {{in_progress}}\n⚠️ {{blockers}}", "Quick status update template"],
      ["SHIP IT 🚀", "SHIP IT 🚀", "", "2x1", "showcase"],
    ],
  },
};

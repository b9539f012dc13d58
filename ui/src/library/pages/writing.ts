// Writing: formatting, publishing, persuasion and everyday email.
import type { PageContent } from "../build";

export const writingPages: Record<string, PageContent> = {
  markdown: {
    description: "Markdown syntax for notes, READMEs and docs (GitHub flavor)",
    rows: [
      ["Headings", "# Heading 1\n## Heading 2\n### Heading 3", "One # per level", "2x1", "code"],
      ["Table", "| Item   | Price |\n| ------ | ----: |\n| Coffee |  3.50 |", "Pipes; a colon aligns the column", "3x1", "code"],
      ["Emphasis", "**bold** · *italic* · ~~strike~~ · `code`", "Inline formatting", "2x1", "code"],
      ["Link / Image", "[{{text}}]({{url}})\n![alt text](image.png)", "Link and embedded image", "2x1", "code"],
      ["Lists", "- item\n- item\n  - nested item\n1. first\n2. second", "Bulleted and numbered", "2x1", "code"],
      ["Task List", "- [ ] to do\n- [x] done", "Checkboxes", "2x1", "code"],
      ["Code Block", '```js\nconsole.log("hello");\n```', "Fenced code with a language", "2x1", "code"],
      ["Blockquote", "> Quoted text\n> continues here", "Quote a passage", "2x1", "code"],
      ["Line Break", "end a line with two spaces, or <br>", "Break without a new paragraph", "1x2"],
      ["Footnote", "Claim[^1]\n\n[^1]: {{source}}", "Reference at the bottom", "1x1", "code"],
    ],
  },
  wordpress: {
    description: "Block editor shortcuts for WordPress (Ctrl is ⌘ on a Mac)",
    rows: [
      ["Block Inserter", "/", "Type / in an empty block to pick a block"],
      ["All Shortcuts", "Shift+Alt+H", "Show the editor's keyboard shortcuts", "3x1"],
      ["Save", "Ctrl+S", "Save the draft"],
      ["Duplicate Block", "Ctrl+Shift+D", "Copy the selected block"],
      ["Remove Block", "Shift+Alt+Z", "Delete the selected block"],
      ["Insert Before/After", "Ctrl+Alt+T  ·  Ctrl+Alt+Y", "New block above / below"],
      ["Move Block", "Ctrl+Shift+Alt+T  ·  Ctrl+Shift+Alt+Y", "Move up / down"],
      ["Add Link", "Ctrl+K", "Link the selected text"],
      ["Code Editor", "Ctrl+Shift+Alt+M", "Switch visual / code", "1x1"],
      ["List View", "Shift+Alt+O", "Outline of all blocks", "1x1"],
    ],
  },
  copywriting: {
    description: "Proven formulas for headlines, pages, ads and calls to action",
    rows: [
      ["AIDA", "Attention: {{hook}}\nInterest: {{fact}}\nDesire: {{benefit}}\nAction: {{cta}}", "Attention, Interest, Desire, Action"],
      ["PAS", "Problem: {{problem}}\nAgitate: {{consequence}}\nSolve: {{solution}}", "Problem, Agitate, Solve", "3x1"],
      ["BAB", "Before: {{current_state}}\nAfter: {{desired_state}}\nBridge: {{product}} gets you there.", "Before, After, Bridge"],
      ["FAB", "Feature: {{feature}}\nAdvantage: {{what_it_does}}\nBenefit: {{why_it_matters}}", "Features, Advantages, Benefits"],
      ["4 U's", "Useful · Urgent · Unique · Ultra-specific", "Check a headline against all four"],
      ["How-to Headline", "How to {{result}} without {{pain}}", "Outcome minus the obstacle"],
      ["Value Proposition", "{{product}} helps {{audience}} {{achieve}} by {{method}}.", "One-sentence positioning"],
      ["CTA Formula", "{{verb}} my {{benefit}} →", "First person, verb first: Start my free trial →"],
      ["Testimonial", "“{{quote}}” — {{name}}, {{role}}", "Social proof", "1x2"],
      ["Power Words", "free · new · proven · you", "Words that pull", "1x1"],
    ],
  },
  "email-templates": {
    description: "Short, polite emails for the messages you write every week",
    rows: [
      ["Follow-up", "Hi {{name}},\n\nJust following up on my note from {{day}} about {{topic}}. Is this still a priority for you?\n\nBest,\n{{sender}}", "Nudge without pressure"],
      ["Meeting Request", "Hi {{name}},\n\nCould we find 30 minutes this week to discuss {{topic}}? I'm free {{time_options}}.\n\nThanks,\n{{sender}}", "Ask for time with options", "3x1"],
      ["Thank You", "Hi {{name}},\n\nThank you for {{reason}}. It made a real difference to {{impact}}.\n\nBest,\n{{sender}}", "Specific thanks"],
      ["Introduction", "Hi {{name_a}} and {{name_b}},\n\nIntroducing you two: {{name_a}} {{context_a}}; {{name_b}} {{context_b}}. I'll let you take it from here!\n\n{{sender}}", "Connect two people"],
      ["Out of Office", "Thanks for your email. I'm away until {{return_date}} with limited access. For anything urgent, please contact {{backup}}.", "Auto-reply"],
      ["Apology", "Hi {{name}},\n\nI'm sorry about {{issue}}. We have {{fix}}, and {{prevention}} so it won't happen again.\n\nBest,\n{{sender}}", "Own it, fix it, prevent it"],
      ["Decline Politely", "Hi {{name}},\n\nThank you for thinking of me for {{request}}. I can't take it on right now, but {{alternative}}.\n\nBest,\n{{sender}}", "Say no and keep the door open"],
      ["Cold Outreach", "Hi {{name}},\n\nI noticed {{observation}}. We help {{similar_companies}} {{result}}. Worth a 15-minute call next week?\n\n{{sender}}", "Short, relevant, one ask"],
      ["Reminder", "Friendly reminder: {{item}} is due {{date}}.", "One-liner", "1x2"],
      ["Sign-off", "Best regards,\n{{name}}\n{{title}}", "Closing block", "1x1"],
    ],
  },
};

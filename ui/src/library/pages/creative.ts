// Image editing and layout tools, and the numbers that print needs.
import type { PageContent } from "../build";

export const creativePages: Record<string, PageContent> = {
  photoshop: {
    description: "Photoshop shortcuts on Windows (Ctrl is ⌘ and Alt is ⌥ on a Mac)",
    rows: [
      ["New Layer", "Ctrl+Shift+N", "New layer, with its options"],
      ["Free Transform", "Ctrl+T", "Scale and rotate; Shift breaks proportions (CC 2019+)", "3x1"],
      ["Brush", "B", "Brush tool", "1x1"],
      ["Brush Size", "[  ·  ]", "Smaller / larger brush"],
      ["Undo / Redo", "Ctrl+Z  ·  Ctrl+Shift+Z", "Step back / forward through history"],
      ["Merge Visible", "Ctrl+Shift+E", "Merge all visible layers"],
      ["Stamp Visible", "Ctrl+Alt+Shift+E", "Merged copy on a new layer"],
      ["Clipping Mask", "Ctrl+Alt+G", "Clip the layer to the one below"],
      ["Invert Selection", "Ctrl+Shift+I", "Select everything else"],
      ["Levels / Curves", "Ctrl+L  ·  Ctrl+M", "Tonal adjustments"],
      ["Fill", "Alt+Backspace foreground\nCtrl+Backspace background\nShift+F5 Fill dialog", "Fill the selection or layer"],
      ["Export As", "Ctrl+Alt+Shift+W", "Export PNG, JPEG, GIF or SVG"],
    ],
  },
  illustrator: {
    description: "Illustrator shortcuts on Windows (Ctrl is ⌘ and Alt is ⌥ on a Mac)",
    rows: [
      ["Selection", "V selection  ·  A direct selection", "Objects / anchor points"],
      ["Pathfinder", "Shift+Ctrl+F9", "Open the Pathfinder panel", "3x1"],
      ["Pen", "P", "Pen tool", "1x1"],
      ["Shape Builder", "Shift+M", "Merge and cut shapes by dragging"],
      ["Outline Mode", "Ctrl+Y", "See paths without fills"],
      ["Create Outlines", "Shift+Ctrl+O", "Turn text into shapes"],
      ["Lock / Unlock", "Ctrl+2  ·  Ctrl+Alt+2", "Lock selection / unlock all"],
      ["Hide / Show", "Ctrl+3  ·  Ctrl+Alt+3", "Hide selection / show all"],
      ["Clipping Mask", "Ctrl+7  ·  Ctrl+Alt+7", "Make / release"],
      ["Transform Again", "Ctrl+D", "Repeat the last transformation"],
      ["Group", "Ctrl+G  ·  Shift+Ctrl+G", "Group / ungroup"],
      ["Artboard Tool", "Shift+O", "Edit and add artboards"],
    ],
  },
  canva: {
    description: "Shortcuts and habits for faster, on-brand Canva designs",
    rows: [
      ["Undo / Redo", "Ctrl+Z  ·  Ctrl+Shift+Z", "Cmd on a Mac"],
      ["Element Keys", "R rectangle · C circle · L line · T text", "Add elements from the keyboard", "3x1"],
      ["Group", "Ctrl+G  ·  Ctrl+Shift+G", "Group / ungroup"],
      ["Duplicate", "Ctrl+D", "Copy the selected element"],
      ["Resize Design", "Resize → pick sizes → Copy & resize", "One design in many formats (Pro)"],
      ["Brand Kit", "Brand → add logos, colors and fonts once, then apply anywhere", "Stay on brand"],
      ["Remove Background", "Select photo → Edit → BG Remover", "Cut out the subject (Pro)"],
      ["File Naming", "{{client}}_{{format}}_v{{version}}", "Consistent design names"],
      ["Add Link", "Ctrl+K", "Link text or an element", "1x1"],
      ["Rulers", "Shift+R", "Show rulers and guides", "1x1"],
    ],
  },
  "print-specs": {
    description: "Paper sizes, bleed, resolution and color for print-ready files",
    rows: [
      ["Bleed", "3 mm (Europe) · 0.125 in (US) on every side", "Artwork beyond the trim"],
      ["Resolution", "300 ppi at final size · 150 ppi for large formats seen from afar", "Image resolution", "3x1"],
      ["Safe Zone", "Keep text and logos 3–5 mm inside the trim", "Nothing important near the edge"],
      ["A Sizes", "A3 297×420 · A4 210×297 · A5 148×210 · A6 105×148 mm", "ISO 216 paper"],
      ["US Sizes", "Letter 8.5×11 in · Legal 8.5×14 in · Tabloid 11×17 in", "North American paper"],
      ["Business Card", "EU 85×55 mm · US 3.5×2 in", "Trim size before bleed"],
      ["Rich Black", "C60 M40 Y40 K100", "Deep black for large areas (ask your printer)"],
      ["Document Size", "{{width}} × {{height}} mm + 3 mm bleed on each side", "Set up the file"],
      ["Paper Weight", "80 gsm copy\n300 gsm card", "Common weights", "1x1"],
      ["Print Order", "{{quantity}} × {{size}}, {{paper}} gsm, 4/4 CMYK", "Quote request", "1x2"],
    ],
  },
};

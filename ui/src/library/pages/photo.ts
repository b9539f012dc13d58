// Photography: editing, exposure, composition and files.
import type { PageContent } from "../build";

export const photoPages: Record<string, PageContent> = {
  lightroom: {
    description: "Lightroom Classic shortcuts for culling and developing (Windows)",
    rows: [
      ["Views", "G grid · E loupe · D develop", "Switch views and modules"],
      ["Rate & Flag", "0–5 stars · P pick · X reject · U unflag", "Cull fast", "3x1"],
      ["Compare", "C", "Compare view", "1x1"],
      ["Before / After", "\\", "Toggle before and after in Develop"],
      ["Crop", "R", "Crop overlay"],
      ["Copy Settings", "Ctrl+Shift+C  ·  Ctrl+Shift+V", "Copy / paste develop settings"],
      ["Sync Settings", "Ctrl+Shift+S", "Apply settings to the selected photos"],
      ["Auto Tone", "Ctrl+U", "Automatic tone adjustment"],
      ["Virtual Copy", "Ctrl+'", "Another version without a new file"],
      ["Export", "Ctrl+Shift+E", "Export dialog"],
      ["Show Clipping", "J", "Highlight and shadow clipping"],
      ["Masking", "Shift+W", "Open the masking panel"],
    ],
  },
  "camera-settings": {
    description: "Exposure rules and starting settings for common shooting situations",
    rows: [
      ["Exposure Triangle", "Aperture → depth of field · Shutter → motion · ISO → noise", "What each setting changes"],
      ["Sunny 16", "Bright sun: f/16 at 1/ISO s (ISO 100 → 1/100 or 1/125 s)", "Exposure without a meter", "3x1"],
      ["Full f-stops", "f/1.4 2 2.8 4 5.6 8 11 16 22", "Each halves the light", "1x1"],
      ["Handheld Rule", "Shutter ≥ 1 / (focal length × crop factor)", "Avoid camera shake"],
      ["Portrait", "f/1.8–2.8 · 1/200 s · ISO 100–400 · 85 mm", "Soft background, sharp eyes"],
      ["Landscape", "f/8–11 · ISO 100 · tripod · focus a third into the scene", "Sharp front to back"],
      ["Action", "1/1000 s or faster · AF-C / AI Servo · burst", "Freeze motion"],
      ["500 Rule", "500 ÷ ({{focal_length}} mm × {{crop_factor}}) = longest exposure in seconds", "Stars without trails"],
      ["Depth of Field", "Wider aperture, longer lens, closer subject → shallower focus", "Control the blur"],
      ["White Balance", "Tungsten 3200 K · Daylight 5200 K · Cloudy 6000 K · Shade 7000 K", "Typical presets (Canon)"],
      ["Shot Notes", "{{location}} · {{lens}} · f/{{aperture}} · {{shutter}} s · ISO {{iso}}", "Log a setup"],
      ["ND Filters", "ND8 = 3 stops · ND64 = 6 · ND1000 = 10\nnew time = {{base_time}} × 2^stops", "Long exposures in daylight"],
    ],
  },
  composition: {
    description: "Composition rules to place the subject and guide the eye",
    rows: [
      ["Rule of Thirds", "Place subjects on the third lines or where they cross", "Off-center balance"],
      ["Leading Lines", "Roads, rails, rivers and fences lead the eye to the subject", "Direct attention", "3x1"],
      ["Golden Ratio", "1 : 1.618 · phi grid or Fibonacci spiral", "A softer thirds grid"],
      ["Framing", "Doorways, windows or branches around the subject", "Frame within the frame"],
      ["Negative Space", "Empty space around a small subject gives it weight", "Less is more"],
      ["Symmetry", "Center the subject when reflections or buildings mirror", "Break the thirds on purpose"],
      ["Fill the Frame", "Step closer; leave out what doesn't add", "No distractions"],
      ["Foreground", "Near detail gives a landscape depth", "Three layers: near, middle, far"],
      ["Lead Room", "Space in front of a moving or looking subject", "Room to move", "1x2"],
      ["Odd Numbers", "Groups of 3 or 5 read well", "Rule of odds", "1x1"],
    ],
  },
  "photo-formats": {
    description: "Which image format to shoot, edit, print and publish in",
    rows: [
      ["JPEG", "Lossy · 8-bit · small files", "Sharing and quick delivery"],
      ["RAW", "CR3 · NEF · ARW · RAF · DNG — 12–14-bit sensor data", "Most room for editing"],
      ["TIFF", "Lossless · 16-bit · layers", "Print and archive", "1x1"],
      ["PNG", "Lossless with transparency", "Graphics and screenshots"],
      ["WebP / AVIF", "Smaller than JPEG at equal quality", "Modern web formats"],
      ["HEIC", "HEIF with HEVC compression", "iPhone default", "1x1"],
      ["Print Size", "{{pixels}} px ÷ 300 ppi = inches", "Largest photo-quality print"],
      ["Web Export", "2048 px long edge · sRGB · JPEG quality 80", "Good default for social and web"],
      ["File Name", "{{date}}_{{client}}_{{seq}}", "Sortable names", "1x1", "code"],
    ],
  },
};

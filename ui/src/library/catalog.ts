// Every library page's fixed facts, in library order: id, name, icon, tags, cell budget, and for the templates
// that differ, the page name, colour and emoji. The snippets and descriptions live in the topic modules.
export interface CatalogEntry {
  id: string;
  name: string;
  icon: string;
  tags: string[];
  cellBudget: number;
  /** The template's page name when it is not the library page's name. */
  pageName?: string;
  /** Starter templates only. */
  color?: string;
  /** Snippet id stem when it is not the id. */
  stem?: string;
}

const e = (id: string, name: string, icon: string, tags: string, cellBudget = 24, more: Partial<CatalogEntry> = {}) => ({
  id,
  name,
  icon,
  tags: tags.split(" "),
  cellBudget,
  ...more,
});

export const catalog: readonly CatalogEntry[] = [
  e("git", "Git Essentials", "🔀", "dev"),
  e("javascript", "JavaScript", "🟨", "dev"),
  e("typescript", "TypeScript", "🔷", "dev"),
  e("python", "Python", "🐍", "dev data"),
  e("react", "React", "⚛️", "dev"),
  e("sql", "SQL", "🗃️", "dev data", 30),
  e("css", "CSS", "🎨", "dev design"),
  e("html", "HTML", "🌐", "dev design", 20),
  e("regex", "Regex", ".*", "dev reference", 20),
  e("vim", "Vim", "Vi", "dev"),
  e("vscode", "VS Code Shortcuts", "VS", "dev"),
  e("npm", "npm / Yarn / pnpm", "npm", "dev", 20),
  e("http-status", "HTTP Status Codes", "HTTP", "dev reference", 30),
  e("rust", "Rust", "Rs", "dev"),
  e("go", "Go", "Go", "dev"),
  e("docker", "Docker", "🐳", "dev devops"),
  e("kubernetes", "Kubernetes", "⚙️", "devops", 30),
  e("linux-cli", "Linux / Shell", "🖥️", "dev devops", 30),
  e("ssh", "SSH", "🔐", "devops", 20),
  e("nginx", "Nginx", "🌐", "devops"),
  e("ci-cd", "CI/CD (GitHub Actions)", "🚀", "devops"),
  e("networking", "Networking", "🔌", "devops reference", 20),
  e("python-data", "Python for Data", "🐍", "data"),
  e("pandas-numpy", "Pandas & NumPy", "📊", "data", 30),
  e("jupyter", "Jupyter Shortcuts", "📓", "data", 20),
  e("statistics", "Statistics Reference", "📈", "data reference", 30),
  e("matplotlib", "Matplotlib / Plotting", "🎨", "data", 20),
  e("r-basics", "R Basics", "📊", "data", 20),
  e("figma", "Figma Shortcuts", "🎨", "design"),
  e("adobe-xd", "Adobe XD", "📐", "design", 20),
  e("sketch", "Sketch", "💎", "design", 20),
  e("design-principles", "Design Principles", "📏", "design reference", 20),
  e("color-theory", "Color Theory & Formats", "🌈", "design reference", 20),
  e("typography", "Typography", "🖤", "design reference", 20),
  e("accessibility", "Accessibility Checklist", "♿", "design reference", 20),
  e("photoshop", "Photoshop Shortcuts", "🎨", "creative"),
  e("illustrator", "Illustrator Shortcuts", "✒️", "creative"),
  e("canva", "Canva Tips", "🖼️", "creative", 20),
  e("print-specs", "Print Specs", "🖨️", "creative reference", 20),
  e("markdown", "Markdown", "📝", "writing reference", 20),
  e("wordpress", "WordPress Shortcuts", "🌐", "writing", 20),
  e("copywriting", "Copywriting Formulas", "✍️", "writing", 20),
  e("email-templates", "Email Templates", "📧", "writing", 20),
  e("seo", "SEO Checklist", "🔍", "marketing", 20),
  e("social-media-sizes", "Social Media Sizes", "📱", "marketing reference", 20),
  e("google-analytics", "Google Analytics", "📊", "marketing", 20),
  e("google-ads", "Google Ads", "💰", "marketing", 20),
  e("meta-ads", "Meta/Facebook Ads", "📢", "marketing", 20),
  e("utm-parameters", "UTM Parameters", "🏷️", "marketing reference", 15),
  e("email-marketing", "Email Marketing", "✉️", "marketing", 20),
  e("premiere-pro", "Premiere Pro Shortcuts", "🎬", "video"),
  e("davinci-resolve", "DaVinci Resolve", "🎥", "video"),
  e("after-effects", "After Effects", "🌟", "video"),
  e("video-formats", "Video Formats & Codecs", "📼", "video reference"),
  e("color-grading", "Color Grading", "🎨", "video"),
  e("ffmpeg", "FFmpeg Commands", "🖥️", "video dev"),
  e("agile-scrum", "Agile / Scrum", "🔄", "productivity reference", 20),
  e("jira", "Jira Shortcuts", "📋", "productivity", 20),
  e("meeting-templates", "Meeting Templates", "📅", "productivity", 20),
  e("user-stories", "User Story Formats", "📝", "productivity", 20),
  e("prioritization", "Prioritization Frameworks", "🎯", "productivity reference", 20),
  e("okrs", "OKRs", "🏆", "productivity", 15),
  e("lightroom", "Lightroom Shortcuts", "📷", "photo"),
  e("camera-settings", "Camera Settings", "📸", "photo reference"),
  e("composition", "Composition Rules", "🖼️", "photo reference", 20),
  e("photo-formats", "Photo File Formats", "📁", "photo reference", 15),
  e("ableton", "Ableton Live Shortcuts", "🎹", "audio"),
  e("fl-studio", "FL Studio Shortcuts", "🎵", "audio"),
  e("audio-terms", "Audio Terms", "🔊", "audio reference", 20),
  e("midi", "MIDI Reference", "🎶", "audio reference", 15),
  e("mixing", "Mixing Basics", "🎛️", "audio", 20),
  e("blender", "Blender Shortcuts", "🧊", "3d"),
  e("unity", "Unity Shortcuts", "🎮", "3d"),
  e("unreal", "Unreal Engine", "🔧", "3d"),
  e("3d-formats", "3D File Formats", "📦", "3d reference"),
  e("modeling-terms", "3D Modeling Terms", "🖥️", "3d reference", 20),
  e("shaders", "Shader Basics", "✨", "3d", 20),
  e("starter-developer", "Developer Starter", "💻", "starter dev", 24, { color: "#3b82f6" }),
  e("starter-designer", "Graphic Designer Starter", "🎨", "starter design", 24, {
    pageName: "Graphic Designer",
    color: "#a855f7",
  }),
  e("starter-devops", "DevOps Starter", "🔧", "starter devops", 24, { color: "#22c55e" }),
  e("starter-data-science", "Data Science Starter", "📊", "starter data", 24, { color: "#06b6d4" }),
  e("starter-creator", "Content Creator Starter", "✍️", "starter creative", 24, {
    pageName: "Content Creator",
    color: "#ec4899",
  }),
  e("starter-video", "Video Editor Starter", "🎬", "starter video", 24, { color: "#ef4444" }),
  e("starter-student", "Student Starter", "📚", "starter education", 24, { color: "#6366f1" }),
  e("starter-language", "Language Learner Starter", "🌍", "starter education", 24, {
    pageName: "Learn Spanish",
    color: "#f97316",
  }),
  e("starter-founder", "Startup Founder Starter", "🚀", "starter business", 24, {
    pageName: "Startup Founder",
    color: "#f59e0b",
  }),
  e("starter-freelancer", "Freelancer Starter", "💼", "starter business", 24, { color: "#14b8a6" }),
  e("starter-support", "Customer Support Starter", "🎧", "starter support", 24, {
    pageName: "Customer Support",
    color: "#10b981",
  }),
  e("demo-showcase", "Demo Showcase", "🎯", "starter demo", 24, {
    pageName: "My Workspace",
    color: "#6366f1",
    stem: "demo",
  }),
];

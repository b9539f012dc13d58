import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../shared/fonts";
import "../shared/base.css";
import "./settings.css";
import "./pages/pages.css";
import "./grid/gridEditor.css";
import { SettingsApp } from "./SettingsApp";
import { followThemeSide } from "../shared/toolkitTheme";

followThemeSide();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <SettingsApp />
  </StrictMode>,
);

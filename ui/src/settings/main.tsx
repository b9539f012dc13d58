import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../shared/fonts";
import "../shared/base.css";
import { SettingsApp } from "./SettingsApp";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <SettingsApp />
  </StrictMode>,
);

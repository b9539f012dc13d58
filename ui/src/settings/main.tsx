import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../shared/fonts";
import "../shared/base.css";

createRoot(document.getElementById("root")!).render(<StrictMode />);

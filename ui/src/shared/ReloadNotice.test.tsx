import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { ReloadNotice } from "./ReloadNotice";

afterEach(() => window.history.replaceState(null, "", "/"));

describe("ReloadNotice", () => {
  it("says nothing on an ordinary load", () => {
    const { container } = render(<ReloadNotice />);
    expect(container).toBeEmptyDOMElement();
  });

  it("says the last change may be lost after a crash, once", () => {
    window.history.replaceState(null, "", "/settings.html#after-crash");
    const { unmount } = render(<ReloadNotice />);
    expect(screen.getByRole("alert", { name: "Window reloaded" })).toHaveTextContent("your last change may not have been saved");
    // The mark is gone from the address: a later load says nothing.
    expect(window.location.hash).toBe("");
    expect(window.location.pathname).toBe("/settings.html");
    unmount();
    render(<ReloadNotice />);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("goes on the user's word", () => {
    window.history.replaceState(null, "", "/#after-crash");
    render(<ReloadNotice />);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

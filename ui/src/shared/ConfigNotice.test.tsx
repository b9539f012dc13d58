import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { installFakeCore, type FakeCore } from "../testing/fakeCore";
import { ConfigNotice, type ConfigFileNotice } from "./ConfigNotice";

const file = "/home/u/.config/kestrova/config.json";
const notice = (kind: ConfigFileNotice["kind"], extra: Partial<ConfigFileNotice> = {}): ConfigFileNotice => ({
  kind,
  file,
  reason: "",
  copy: "",
  fix: "",
  ...extra,
});

let core: FakeCore;

beforeEach(() => {
  core = installFakeCore(window);
});

describe("ConfigNotice", () => {
  it("shows nothing when the core has nothing to say, or no such command", async () => {
    const { container } = render(<ConfigNotice />);
    await act(async () => {});
    expect(container).toBeEmptyDOMElement();
    core.respond("get_config_notices", () => {
      throw new Error("Command get_config_notices not found");
    });
    render(<ConfigNotice />);
    await act(async () => {});
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("names a broken file's reason and copy", async () => {
    core.configNotices = [notice("broken", { reason: "expected value at line 3 column 13", copy: `${file}.broken.2` })];
    render(<ConfigNotice />);
    const alert = await screen.findByRole("alert", { name: "Configuration file" });
    expect(alert).toHaveTextContent(`${file} could not be read as a configuration`);
    expect(alert).toHaveTextContent("expected value at line 3 column 13");
    expect(alert).toHaveTextContent(`A copy is kept at ${file}.broken.2`);
  });

  it("gives the mend of an unreadable file and starts afresh on the user's word", async () => {
    core.configNotices = [notice("unreadable", { reason: "Permission denied", fix: `chmod u+rw '${file}'` })];
    render(<ConfigNotice />);
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent(`Kestrova cannot read ${file}`);
    expect(alert).toHaveTextContent(`run chmod u+rw '${file}' and restart Kestrova`);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /Start afresh/ })));
    expect(core.callsOf("start_config_afresh")).toHaveLength(1);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows a notice that comes later, also after a dismissal", async () => {
    core.configNotices = [notice("dangling-link", { reason: `${file} is a link to /x/k.json, which does not exist` })];
    render(<ConfigNotice />);
    await screen.findByRole("alert");
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
    act(() => core.emit("config-notices", [notice("edited", { copy: `${file}.edited.1` })]));
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent(`${file} was changed outside Kestrova`);
    expect(alert).toHaveTextContent(`A copy is kept at ${file}.edited.1`);
  });
});

import { expect, it } from "vitest";
import { installFakeCore } from "../testing/fakeCore";
import { browseFile, browseFolder } from "./filePickers";

it("gives a chosen path, and null for a cancel, an empty answer or a failure", async () => {
  const core = installFakeCore();
  core.respond("pick_file_cmd", () => "/home/u/notes.txt");
  core.respond("pick_folder_cmd", () => "");
  expect(await browseFile()).toBe("/home/u/notes.txt");
  expect(await browseFolder()).toBeNull();
  core.respond("pick_folder_cmd", () => null);
  expect(await browseFolder()).toBeNull();
  core.failNext("pick_file_cmd", "no dialog");
  expect(await browseFile()).toBeNull();
});

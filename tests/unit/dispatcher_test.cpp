// The command table, argument decoding and the answers of the dispatcher, against a fake application.
#include "app/dispatcher.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <memory>
#include <optional>

#include "fake_app.hpp"
#include "lib/config_store.hpp"
#include "lib/file_work.hpp"
#include "lib/files.hpp"
#include "temp_folder.hpp"

namespace kestrova {
namespace {

// Sends calls through invoke_dispatch and checks whether the name was known, what was answered,
// and what changed in the fake application's state, events, clipboard and hotkeys. parse_args
// turns JSON text into the call's body. Commands that answer at once or from the file-work thread
// go through dispatch, which waits for that thread; commands that run as tasks go through
// dispatch_task, which waits on a promise. The save-order test makes its calls by hand, because it
// must look at the state before the saves have run. The last test calls the argument decoders
// directly, without an application.
json::Value parse_args(std::string_view text) {
  auto v = json::parse(text, {.keys = json::Keys::sorted});
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(json::Value{});
}

// Dispatches one call and gives back whether it was recognised and its answer, if any.
struct Outcome {
  bool recognised = false;
  // Two layers: an empty optional means no answer came, while a filled one holds either the JSON
  // text or an error text. So `answer.has_value()` asks whether the call was answered and
  // `answer->has_value()` whether it succeeded.
  std::optional<Answer> answer;
};

// The callback writes into the local `out` by reference, so the wait has to come before the
// return: an answer from the file-work thread must land while `out` is still there. The wait does
// not cover tasks, which is why commands that run as tasks need dispatch_task.
Outcome dispatch(testing::FakeApp& app, std::string name, Body body) {
  Outcome out;
  Call call{std::move(name), std::move(body), "main", [&out](Answer a) {
              EXPECT_FALSE(out.answer.has_value()) << "answered twice";
              out.answer = std::move(a);
            }};
  out.recognised = invoke_dispatch(call, app);
  // Saves and the usage log answer from the file-work thread.
  EXPECT_TRUE(wait_for_file_work(std::chrono::seconds(30)));
  return out;
}

TEST(Dispatcher, UnknownNamesAreNotRecognisedAndLeftUnanswered) {
  testing::FakeApp app;
  // Near misses of real names: wrong case, a trailing blank, one letter too many. The match has to
  // be exact, with no trimming.
  for (const char* name : {"GET_CONFIG", "get_config ", "update_hotkeys", "plugin:event|listen", ""}) {
    Outcome out = dispatch(app, name, parse_args("{}"));
    EXPECT_FALSE(out.recognised) << name;
    EXPECT_FALSE(out.answer.has_value()) << name;
  }
  // The name goes into the text untrimmed, so its trailing blank and the one before "not" make
  // two.
  EXPECT_EQ(not_found_text("get_config "), "Command get_config  not found");
}

TEST(Dispatcher, GetConfigReadsNoArgumentsWhateverTheBody) {
  AppConfig config = default_config();
  config.hotkey = "Alt+K";
  testing::FakeApp app(config);
  // The raw bytes would be rejected by a command that looks for a key, so success here shows that
  // the body is not decoded at all.
  for (Body body : {Body{parse_args("{}")}, Body{parse_args(R"({"extra":[1,2]})")}, Body{RawBytes{{1, 2, 3}}}}) {
    Outcome out = dispatch(app, "get_config", body);
    ASSERT_TRUE(out.recognised);
    ASSERT_TRUE(out.answer.has_value() && out.answer->has_value());
    EXPECT_EQ(**out.answer, to_compact_json(config));
  }
}

TEST(Dispatcher, SaveConfigRejectsAnUnreadableConfigBeforeAnythingChanges) {
  AppConfig config = default_config();
  testing::FakeApp app(config);
  Outcome out = dispatch(app, "save_config_cmd", parse_args(R"({"config":{"hotkey":"Ctrl+Space"}})"));
  ASSERT_TRUE(out.recognised);
  ASSERT_TRUE(out.answer.has_value());
  ASSERT_FALSE(out.answer->has_value());
  EXPECT_TRUE(out.answer->error().starts_with("invalid args `config` for command `save_config_cmd`: "))
      << out.answer->error();
  // The config sent has only a hotkey, so the reason after the prefix has to name `pages`, which
  // it lacks.
  EXPECT_NE(out.answer->error().find("pages"), std::string::npos) << out.answer->error();
  // An unchanged stored config and an empty event list show that decoding comes before storing and
  // announcing.
  EXPECT_EQ(app.states().config->config.copy(), config);
  EXPECT_TRUE(app.emitted().empty());

  Outcome missing = dispatch(app, "save_config_cmd", parse_args("{}"));
  EXPECT_EQ(missing.answer->error(),
            "invalid args `config` for command `save_config_cmd`: command save_config_cmd missing required key config");
  Outcome bytes = dispatch(app, "save_config_cmd", Body{RawBytes{{0x7b}}});
  EXPECT_EQ(bytes.answer->error(),
            "invalid args `config` for command `save_config_cmd`: command save_config_cmd expected a value for key "
            "config but the IPC call used a bytes payload");
}

// Saves run on the file-work thread: the caller goes on at once, and a save asked for later (a small one after
// a large one) lands later, its events and answer too; get_config asked right after answers what was saved.
TEST(Dispatcher, SavesLeaveTheCallingThreadAndLandInTheOrderAsked) {
  const testing::TempConfigHome home("dispatch");
  const std::filesystem::path& base = home.path();
  testing::FakeApp app(default_config());
  std::promise<void> release;
  // This job occupies the file-work thread until the promise is set, so work posted later stays
  // queued and the state before any save can be checked without a race.
  post_file_work([held = release.get_future().share()] { held.wait(); });

  AppConfig large = default_config();
  large.hotkey = "Ctrl+1";
  // Four million characters make the first save much slower than the second. If the two ran side
  // by side, the small one would tend to finish first and the order checks below would fail.
  large.theme = std::string(4'000'000, 'x');
  AppConfig small = default_config();
  small.hotkey = "Ctrl+2";
  std::vector<std::string> answered;
  std::mutex mutex;
  for (const AppConfig* c : {&large, &small}) {
    Call call{"save_config_cmd", parse_args("{\"config\":" + to_compact_json(*c) + "}"), "settings",
              [&, hotkey = c->hotkey](Answer a) {
                std::lock_guard lock(mutex);
                answered.push_back(hotkey + " " + a.value_or("failed"));
              }};
    ASSERT_TRUE(invoke_dispatch(call, app));
  }
  // The comparison is made when the answer arrives, so "get small" means that get_config was
  // answered with the second save's config, though it was asked while both were still waiting.
  Call get{"get_config", parse_args("{}"), "main", [&](Answer a) {
             std::lock_guard lock(mutex);
             answered.push_back(a.value_or("failed") == to_compact_json(small) ? "get small" : "get other");
           }};
  ASSERT_TRUE(invoke_dispatch(get, app));
  // Reading without the mutex is fine here: the held job keeps the file-work thread from
  // answering. An entry at this point would mean that a call had answered on the calling thread.
  EXPECT_TRUE(answered.empty());
  // The stored config still has the default hotkey, so asking for a save does not touch the state;
  // running it does.
  EXPECT_EQ(app.states().config->config.copy().hotkey, "Ctrl+Space");
  // The wait has to time out, since the held job cannot end before the release below.
  EXPECT_FALSE(wait_for_file_work(std::chrono::milliseconds(20)));

  release.set_value();
  ASSERT_TRUE(wait_for_file_work(std::chrono::seconds(30)));
  EXPECT_EQ(answered, (std::vector<std::string>{"Ctrl+1 null", "Ctrl+2 null", "get small"}));
  EXPECT_EQ(app.states().config->config.copy(), small);
  std::vector<std::string> changes;
  // A payload that is not exactly the small config counts as "large", so the expected pair proves
  // both the order and the content of the last event.
  for (const auto& e : app.emitted())
    if (e.event == "config-changed") changes.push_back(e.payload == to_compact_json(small) ? "small" : "large");
  EXPECT_EQ(changes, (std::vector<std::string>{"large", "small"}));
  // Reading the file back shows that the later save also won on disk, not only in memory.
  EXPECT_EQ(parse_config_text(read_regular_file(base / "kestrova" / "config.json").value()).value(), small);
}

TEST(Dispatcher, TheOverlayCommandsAnswerNullAndRejectUndecodableArguments) {
  AppConfig config = default_config();
  testing::FakeApp app(config);
  for (const char* name : {"hide_overlay", "open_settings", "complete_onboarding"}) {
    Outcome out = dispatch(app, name, parse_args("{}"));
    ASSERT_TRUE(out.recognised) << name;
    EXPECT_EQ(out.answer, Answer("null")) << name;
  }
  Outcome pin = dispatch(app, "set_pinned", parse_args(R"({"pinned":true})"));
  EXPECT_EQ(pin.answer, Answer("null"));
  EXPECT_TRUE(app.states().pinned->pinned.copy());
  Outcome bad_pin = dispatch(app, "set_pinned", parse_args(R"({"pinned":"yes"})"));
  EXPECT_EQ(bad_pin.answer->error(),
            "invalid args `pinned` for command `set_pinned`: invalid type: string \"yes\", expected a boolean");
  // The pin was set to true by the valid call above, so a rejected argument must leave it that
  // way.
  EXPECT_TRUE(app.states().pinned->pinned.copy());

  Outcome hotkey = dispatch(app, "update_hotkey", parse_args(R"({"hotkey":"Alt+K"})"));
  EXPECT_EQ(hotkey.answer, Answer("null"));
  // The list is compared whole: the new hotkey must be the only one registered.
  EXPECT_EQ(app.fake_hotkeys.registered(), std::vector<std::string>{"Alt+K"});
  Outcome no_hotkey = dispatch(app, "update_hotkey", parse_args("{}"));
  EXPECT_EQ(no_hotkey.answer->error(),
            "invalid args `hotkey` for command `update_hotkey`: command update_hotkey missing required key hotkey");
}

TEST(Dispatcher, TheTrayStateAndQuitServeDesktopsWithoutATray) {
  testing::FakeApp app(default_config());
  EXPECT_EQ(dispatch(app, "tray_shown", parse_args("{}")).answer, Answer("true"));
  app.tray_on_screen = false;
  EXPECT_EQ(dispatch(app, "tray_shown", parse_args("{}")).answer, Answer("false"));
  EXPECT_EQ(app.exit_code, std::nullopt);
  EXPECT_EQ(dispatch(app, "quit_app", parse_args("{}")).answer, Answer("null"));
  // FakeApp only records the code passed to exit, so the test process goes on and can check it.
  EXPECT_EQ(app.exit_code, 0);
}

TEST(Dispatcher, UpdateHotkeyAnswersTheRegistrationFailure) {
  testing::FakeApp app(default_config());
  app.fake_hotkeys.take_elsewhere("Alt+K");
  Outcome out = dispatch(app, "update_hotkey", parse_args(R"({"hotkey":"Alt+K"})"));
  ASSERT_TRUE(out.answer.has_value());
  // The service's own text is the whole answer, without the "invalid args" prefix, because the
  // argument itself was decoded.
  EXPECT_EQ(out.answer->error(), "taken by another program: Alt+K");
}

// Dispatches a call that runs as a task and waits for its answer.
Answer dispatch_task(std::string name, Body body) {
  testing::FakeApp app;
  // The callback shares ownership of the promise, so it lives until the task has let go of it,
  // even if the waiting side is done first. A second answer would make set_value throw.
  auto answered = std::make_shared<std::promise<Answer>>();
  Call call{std::move(name), std::move(body), "main", [answered](Answer a) { answered->set_value(std::move(a)); }};
  EXPECT_TRUE(invoke_dispatch(call, app));
  // This wait has no time limit, so a command that never answers hangs the test. Once the answer
  // is here, the destructor of `app` joins the tasks that are left.
  return answered->get_future().get();
}

TEST(Dispatcher, CommandsRunAsTasksAnswerFromTheirTask) {
  const Answer ran = dispatch_task("run_command_cmd", parse_args(R"({"command":"printf 'a \"b\"'"})"));
  ASSERT_TRUE(ran.has_value()) << ran.error();
  // The command prints a "b", and the answer is that output as a JSON string, hence the outer
  // quotes and the escaped inner ones.
  EXPECT_EQ(*ran, R"("a \"b\"")");

  EXPECT_EQ(dispatch_task("run_command_cmd", parse_args("{}")).error(),
            "invalid args `command` for command `run_command_cmd`: command run_command_cmd missing required key command");
}

TEST(Dispatcher, ThePageFileCommandsRunAsTasksAndAnswerTheirDialogs) {
  // The fake dialogs cancel: the pickers answer null, export and import their cancel texts.
  EXPECT_EQ(dispatch_task("pick_file_cmd", parse_args("{}")), "null");
  EXPECT_EQ(dispatch_task("pick_folder_cmd", parse_args("{}")), "null");
  EXPECT_EQ(dispatch_task("import_pages_cmd", parse_args("{}")).error(), "Import cancelled");
  EXPECT_EQ(dispatch_task("export_pages_cmd", parse_args(R"({"pagesJson":"{}","defaultFilename":"x.kesp"})")).error(),
            "Export cancelled");
  // Without the file name the answer is a rejection and not "Export cancelled", so the arguments
  // are decoded before the dialog's result counts.
  EXPECT_EQ(dispatch_task("export_pages_cmd", parse_args(R"({"pagesJson":"{}"})")).error(),
            "invalid args `defaultFilename` for command `export_pages_cmd`: command export_pages_cmd missing required "
            "key defaultFilename");
}

TEST(Dispatcher, ASecretIsCopiedMarkedAndAFileToOpenIsDescribed) {
  testing::FakeApp app;
  EXPECT_EQ(dispatch(app, "copy_secret_cmd", parse_args(R"({"text":"hunter2"})")).answer, Answer("null"));
  EXPECT_EQ(app.clipboard().text(), "hunter2");
  EXPECT_TRUE(app.clipboard().marked_secret());  // so no history keeps it

  testing::TempFolder home("dispatch-home");
  const std::filesystem::path tool = home.path() / "run.jar";
  testing::write_file(tool, "PK");
  const char* was = std::getenv("HOME");
  // The value is copied because the setenv below may invalidate the pointer that getenv gave.
  const std::string old_home = was != nullptr ? was : "";
  ::setenv("HOME", home.path().c_str(), 1);
  // HOME now names the folder that holds run.jar, which is what `outsideHome` being false rests
  // on. The call runs on an application of its own, not on `app` above.
  const Answer checked = dispatch_task("check_file_to_open_cmd", parse_args(R"({"path":")" + tool.string() + R"("})"));
  EXPECT_EQ(checked, Answer(R"({"path":")" + tool.string() +
                            R"(","needsAsking":true,"outsideHome":false,"executable":true,"program":null})"));
  // A relative name is refused rather than looked up in HOME, although run.jar exists there.
  EXPECT_EQ(dispatch_task("check_file_to_open_cmd", parse_args(R"({"path":"run.jar"})")).error(),
            "\"run.jar\" is not a full path: a file snippet names its file from the root folder (\"/...\")");
  ::setenv("HOME", old_home.c_str(), 1);
}

TEST(Dispatcher, ARichTextIsCopiedAsTextWithItsHtmlBeside) {
  testing::FakeApp app;
  EXPECT_EQ(dispatch(app, "copy_rich_text_cmd", parse_args(R"({"text":"bold","html":"<strong>bold</strong>"})")).answer,
            Answer("null"));
  EXPECT_EQ(app.clipboard().text(), "bold");
  EXPECT_EQ(app.clipboard().html(), "<strong>bold</strong>");
  EXPECT_FALSE(dispatch(app, "copy_rich_text_cmd", parse_args(R"({"text":"t"})")).answer->has_value());
  // The call without `html` left the earlier text in place, so both arguments are decoded before
  // anything is written.
  EXPECT_EQ(app.clipboard().text(), "bold");
}

TEST(Dispatcher, UsageCommandsDecodeTheirTexts) {
  testing::FakeApp app;
  // `pageId` is valid, so the rejection has to name the second key. The number 7 is not turned
  // into text.
  Outcome out = dispatch(app, "record_snippet_use", parse_args(R"({"pageId":"p","snippetId":7})"));
  EXPECT_EQ(out.answer->error(),
            "invalid args `snippetId` for command `record_snippet_use`: invalid type: integer `7`, expected a string");
  EXPECT_TRUE(app.emitted().empty());
}

// The decoders every command body uses, case by case.
TEST(ArgumentDecoding, RejectionTextsNameTheKeyTheCommandAndTheReason) {
  struct Case {
    const char* args;
    std::string expected;  // the rejection, or "" for success
  };
  // Success becomes an empty string, so one comparison per row covers both outcomes.
  auto decode_switch = [](const char* args) {
    auto r = arg_switch(parse_args(args), "set_pinned", "pinned");
    return r ? std::string() : r.error();
  };
  const std::string prefix = "invalid args `pinned` for command `set_pinned`: ";
  for (const Case& c : std::initializer_list<Case>{
           {R"({"pinned":true})", ""},
           {R"({"pinned":null})", prefix + "invalid type: null, expected a boolean"},
           {R"({"pinned":"yes"})", prefix + "invalid type: string \"yes\", expected a boolean"},
           {R"({"pinned":1})", prefix + "invalid type: integer `1`, expected a boolean"},
           {R"({})", prefix + "command set_pinned missing required key pinned"},
       })
    EXPECT_EQ(decode_switch(c.args), c.expected) << c.args;

  auto position = [](const char* args) { return arg_position(parse_args(args), "restore_clipboard_item", "index"); };
  EXPECT_EQ(position(R"({"index":3})").value(), 3u);
  // This is 2^64 - 1, the largest u64. A parser that went through a double would round it, so the
  // exact result shows that integers keep their full range.
  EXPECT_EQ(position(R"({"index":18446744073709551615})").value(), 18446744073709551615u);
  // A negative integer is an "invalid value", the right kind but out of range, while the fraction
  // below is an "invalid type".
  EXPECT_EQ(position(R"({"index":-1})").error(),
            "invalid args `index` for command `restore_clipboard_item`: invalid value: integer `-1`, expected u64");
  EXPECT_EQ(position(R"({"index":1.5})").error(),
            "invalid args `index` for command `restore_clipboard_item`: invalid type: floating point `1.5`, "
            "expected u64");

  auto key = [](const char* args) { return arg_optional_text(parse_args(args), "test_live_spec", "key"); };
  // A missing key and an explicit null both give nullopt, so a caller cannot tell them apart. A
  // value of the wrong type is still an error, as the number 5 shows.
  EXPECT_EQ(key(R"({"spec":"{}"})").value(), std::nullopt);
  EXPECT_EQ(key(R"({"key":null})").value(), std::nullopt);
  EXPECT_EQ(key(R"({"key":"abc"})").value(), "abc");
  EXPECT_EQ(key(R"({"key":5})").error(),
            "invalid args `key` for command `test_live_spec`: invalid type: integer `5`, expected a string");

  // Unlike the optional decoder, arg_text treats a missing key as a rejection.
  EXPECT_EQ(arg_text(parse_args("{}"), "update_hotkey", "hotkey").error(),
            "invalid args `hotkey` for command `update_hotkey`: command update_hotkey missing required key hotkey");
  // An array is named only as "sequence", without its content, whereas rejected numbers and
  // strings are quoted in the text.
  EXPECT_EQ(arg_text(parse_args(R"({"hotkey":["a"]})"), "update_hotkey", "hotkey").error(),
            "invalid args `hotkey` for command `update_hotkey`: invalid type: sequence, expected a string");
}

}  // namespace
}  // namespace kestrova

// The command table: each command's body as the table calls it (arguments decoded and checked, the core's
// function called, its answer written), and where it runs: at once, on the worker pool or on the blocking pool.
#include "app/dispatcher.hpp"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <exception>
#include <memory>

#include "lib/app_handle.hpp"
#include "lib/clipboard.hpp"
#include "lib/command_runner.hpp"
#include "lib/config_commands.hpp"
#include "lib/file_opening.hpp"
#include "lib/file_work.hpp"
#include "lib/overlay_control.hpp"
#include "lib/page_files.hpp"
#include "lib/secret_store.hpp"
#include "lib/states.hpp"
#include "lib/system_clipboard.hpp"
#include "lib/usage_log.hpp"
#include "live/live.hpp"
#include "live/live_keys.hpp"
#include "live/live_test.hpp"

namespace kestrova {

namespace {

// Shared wrapper for argument errors. With key `index` and command `restore_clipboard_item` it
// gives "invalid args `index` for command `restore_clipboard_item`: " followed by the reason.
std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  std::string s = "invalid args `";
  s.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return s;
}

// Builds only the reason; the arg_ functions pass it through invalid_args, which adds the key and
// the command.
std::string type_mismatch(const json::Value& v, std::string_view expected) {
  return "invalid type: " + json::describe_unexpected(v) + ", expected " + std::string(expected);
}

// The value under `key`, nullptr when it is missing, or the rejection text.
std::expected<const json::Value*, std::string> lookup(const Body& body, std::string_view command,
                                                      std::string_view key) {
  // A bytes payload has no keys to search, so the lookup fails outright. This differs from a
  // missing key: even arg_optional_text, which accepts a missing key, rejects such a call.
  if (std::holds_alternative<RawBytes>(body)) {
    std::string reason = "command ";
    reason.append(command).append(" expected a value for key ").append(key).append(
        " but the IPC call used a bytes payload");
    return std::unexpected(invalid_args(command, key, reason));
  }
  // The pointer handed back is not owned by the caller, so the body has to stay alive while it is
  // used. The arg_ functions for text copy the string out for that reason.
  const json::Value& object = std::get<json::Value>(body);
  // A body that is not an object has no keys.
  return object.is_object() ? object.find(key) : nullptr;
}

// The command and the key appear twice in the result, once in the wrapper of invalid_args and once
// in the reason: "command set_pinned missing required key pinned".
std::string missing(std::string_view command, std::string_view key) {
  std::string reason = "command ";
  reason.append(command).append(" missing required key ").append(key);
  return invalid_args(command, key, reason);
}

// Used when a state pointer in app.states() is null. The key here is the name of a state, such as
// "state" or "clipboard_state", and not an argument the page sent.
std::string unmanaged(std::string_view command, std::string_view key) {
  std::string s = "state not managed for field `";
  s.append(key).append("` on command `").append(command).append("`; the state must be registered first");
  return s;
}

// ---- command bodies as the table calls them ----

Answer call_get_config(const Call& call, AppHandle& app) {
  ConfigState* config_state = app.states().config.get();
  if (config_state == nullptr) return std::unexpected(unmanaged(call.name, "state"));
  return to_compact_json(get_config(*config_state));
}

// The config is decoded before either state is looked up, so a malformed argument is reported
// ahead of an unregistered state. Nothing is saved unless all three are present.
Answer call_save_config_cmd(const Call& call, AppHandle& app) {
  auto config = arg_config(call.body, call.name, "config");
  if (!config) return std::unexpected(config.error());
  ConfigState* config_state = app.states().config.get();
  if (config_state == nullptr) return std::unexpected(unmanaged(call.name, "state"));
  ClipboardState* clipboard_state = app.states().clipboard.get();
  if (clipboard_state == nullptr) return std::unexpected(unmanaged(call.name, "clipboard_state"));
  auto saved = save_config_cmd(std::move(*config), *config_state, *clipboard_state, app);
  if (!saved) return std::unexpected(std::move(saved.error()));
  // The answer is JSON text, so a command with no value to return answers with the literal null.
  return "null";
}

Answer call_get_clipboard_history(const Call& call, AppHandle& app) {
  ClipboardState* clipboard_state = app.states().clipboard.get();
  if (clipboard_state == nullptr) return std::unexpected(unmanaged(call.name, "state"));
  // The limit kMaxShownTextBytes is passed along with the state, so the history is requested for
  // display and not at unlimited length.
  return to_compact_json(get_clipboard_history(*clipboard_state, kMaxShownTextBytes));
}

Answer call_restore_clipboard_item(const Call& call, AppHandle& app) {
  // arg_position only guarantees an unsigned 64-bit number. It does not know the length of the
  // history, so a failure from restore_clipboard_item is passed on as the answer.
  auto index = arg_position(call.body, call.name, "index");
  if (!index) return std::unexpected(index.error());
  ClipboardState* clipboard_state = app.states().clipboard.get();
  if (clipboard_state == nullptr) return std::unexpected(unmanaged(call.name, "state"));
  auto restored = restore_clipboard_item(*index, *clipboard_state, app.clipboard());
  if (!restored) return std::unexpected(restored.error());
  return "null";
}

Answer call_clear_clipboard_history(const Call& call, AppHandle& app) {
  ClipboardState* clipboard_state = app.states().clipboard.get();
  if (clipboard_state == nullptr) return std::unexpected(unmanaged(call.name, "state"));
  clear_clipboard_history(*clipboard_state, app);
  return "null";
}

// Turns a result without a value into an answer: success becomes the JSON text null, and failure
// keeps its error text unchanged.
Answer null_or_failure(const std::expected<void, std::string>& result) {
  if (!result) return std::unexpected(result.error());
  return "null";
}

// Arguments are checked in the order pageId, snippetId, so when both are bad the page hears only
// about the first. The table runs this in order with the config and usage commands, so a later
// get_usage_stats runs after it.
Answer call_record_snippet_use(const Call& call, AppHandle& app) {
  auto page_id = arg_text(call.body, call.name, "pageId");
  if (!page_id) return std::unexpected(page_id.error());
  auto snippet_id = arg_text(call.body, call.name, "snippetId");
  if (!snippet_id) return std::unexpected(snippet_id.error());
  ConfigState* config_state = app.states().config.get();
  if (config_state == nullptr) return std::unexpected(unmanaged(call.name, "state"));
  return null_or_failure(record_snippet_use(*page_id, *snippet_id, *config_state, app));
}

Answer call_get_usage_stats(const Call& call, AppHandle& app) {
  ConfigState* config_state = app.states().config.get();
  if (config_state == nullptr) return std::unexpected(unmanaged(call.name, "state"));
  return to_compact_json(get_usage_stats(*config_state));
}

Answer call_clear_usage_history(const Call&, AppHandle&) { return null_or_failure(clear_usage_history()); }

// The table runs this as a task, so a command that takes long does not hold the thread that
// delivers calls.
Answer call_run_command_cmd(const Call& call, AppHandle&) {
  auto command = arg_text(call.body, call.name, "command");
  if (!command) return std::unexpected(command.error());
  auto output = run_command_cmd(*command);
  if (!output) return std::unexpected(output.error());
  // The output is encoded as a JSON string, which escapes quotes and line breaks; sent raw it
  // would not be valid JSON.
  return json::to_compact(json::Value(std::move(*output)));
}

// Both arguments are decoded before export_pages_cmd receives the dialogs, so a malformed call is
// rejected without reaching them. The resulting path is answered as a JSON string.
Answer call_export_pages_cmd(const Call& call, AppHandle& app) {
  auto pages_json = arg_text(call.body, call.name, "pagesJson");
  if (!pages_json) return std::unexpected(pages_json.error());
  auto default_filename = arg_text(call.body, call.name, "defaultFilename");
  if (!default_filename) return std::unexpected(default_filename.error());
  auto path = export_pages_cmd(app.dialogs(), *pages_json, *default_filename);
  if (!path) return std::unexpected(path.error());
  return json::to_compact(json::Value(std::move(*path)));
}

Answer call_import_pages_cmd(const Call&, AppHandle& app) {
  auto text = import_pages_cmd(app.dialogs());
  if (!text) return std::unexpected(text.error());
  return json::to_compact(json::Value(std::move(*text)));
}

// Shared by the file and folder pickers: a path becomes a JSON string, and no path becomes null,
// which the page can tell apart from a failure.
Answer path_or_null(std::optional<std::string> path) {
  return path ? json::to_compact(json::Value(std::move(*path))) : std::string("null");
}

Answer call_pick_file_cmd(const Call&, AppHandle& app) { return path_or_null(pick_file_cmd(app.dialogs())); }

Answer call_pick_folder_cmd(const Call&, AppHandle& app) { return path_or_null(pick_folder_cmd(app.dialogs())); }

Answer call_set_pinned(const Call& call, AppHandle& app) {
  auto pinned = arg_switch(call.body, call.name, "pinned");
  if (!pinned) return std::unexpected(pinned.error());
  set_pinned(app, *pinned);
  return "null";
}

Answer call_hide_overlay(const Call&, AppHandle& app) {
  hide_overlay(app);
  return "null";
}

// A desktop without a system tray has no icon to open the settings or to quit from: the pages offer both.
Answer call_tray_shown(const Call&, AppHandle& app) { return app.tray_shown() ? "true" : "false"; }

Answer call_quit_app(const Call&, AppHandle& app) {
  // The call returns to the dispatcher after exit is requested, and null is then answered if the
  // program is still running.
  app.exit(0);
  return "null";
}

Answer call_open_settings(const Call&, AppHandle& app) {
  open_settings(app);
  return "null";
}

Answer call_update_hotkey(const Call& call, AppHandle& app) {
  auto hotkey = arg_text(call.body, call.name, "hotkey");
  if (!hotkey) return std::unexpected(hotkey.error());
  return null_or_failure(update_hotkey(app, *hotkey));
}

// get_hotkey_failures already returns an Answer, so its text goes out as it is; encoding it again
// would turn it into a quoted string.
Answer call_get_hotkey_failures(const Call&, AppHandle& app) { return get_hotkey_failures(app); }

Answer call_complete_onboarding(const Call&, AppHandle& app) { return null_or_failure(complete_onboarding(app)); }

// Only the missing state is handled here. get_live_values produces the finished answer itself, so
// nothing is encoded afterwards.
Answer call_get_live_values(const Call& call, AppHandle& app) {
  LiveState* live_state = app.states().live.get();
  if (live_state == nullptr) return std::unexpected(unmanaged(call.name, "state"));
  return get_live_values(*live_state);
}

Answer call_set_live_enabled(const Call& call, AppHandle& app) {
  auto enabled = arg_switch(call.body, call.name, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  set_live_enabled(app, *enabled);
  return "null";
}

// Runs on the blocking pool through on_blocking_pool, because looking into the credential store
// may wait for an unlock prompt.
Answer call_has_live_key(const Call& call, AppHandle& app) {
  auto key_id = arg_text(call.body, call.name, "keyId");
  if (!key_id) return std::unexpected(key_id.error());
  return has_live_key(*key_id, app.secrets()) ? "true" : "false";
}

Answer call_set_live_key(const Call& call, AppHandle& app) {
  auto key_id = arg_text(call.body, call.name, "keyId");
  if (!key_id) return std::unexpected(key_id.error());
  auto key = arg_text(call.body, call.name, "key");
  if (!key) return std::unexpected(key.error());
  auto url = arg_optional_text(call.body, call.name, "url");
  if (!url) return std::unexpected(url.error());
  // The first star opens the decoded argument and the second the optional inside it, so a missing
  // or null url is passed as nullopt. The view borrows from `url`, which must outlive this call.
  auto stored = set_live_key(*key_id, *key, app.secrets(),
                             *url ? std::optional<std::string_view>(**url) : std::nullopt);
  wipe(*key);
  return null_or_failure(stored);
}

Answer call_delete_live_key(const Call& call, AppHandle& app) {
  auto key_id = arg_text(call.body, call.name, "keyId");
  if (!key_id) return std::unexpected(key_id.error());
  // No result is taken from delete_live_key, so the page gets null in every case where keyId was
  // decoded.
  delete_live_key(*key_id, app.secrets());
  return "null";
}

// ---- what leaves through the clipboard or the file opener ----

Answer call_copy_secret_cmd(const Call& call, AppHandle& app) {
  auto text = arg_text(call.body, call.name, "text");
  if (!text) return std::unexpected(text.error());
  // Secrets go through their own clipboard call, apart from the rich text below. The result is
  // kept so that a failed write still reaches the page as an error.
  auto written = app.clipboard().write_secret_text(*text);
  wipe(*text);
  return null_or_failure(written);
}

// A text cell copies what it draws: its text without the markup, and the HTML of the same drawing.
Answer call_copy_rich_text_cmd(const Call& call, AppHandle& app) {
  auto text = arg_text(call.body, call.name, "text");
  if (!text) return std::unexpected(text.error());
  auto html = arg_text(call.body, call.name, "html");
  if (!html) return std::unexpected(html.error());
  return null_or_failure(app.clipboard().write_rich_text(*text, *html));
}

// What opening a file snippet's path would do, for the question asked before a file from an imported page opens.
Answer call_check_file_to_open_cmd(const Call& call, AppHandle& app) {
  auto path = arg_text(call.body, call.name, "path");
  if (!path) return std::unexpected(path.error());
  // getenv returns null when HOME is not set, and building a path from a null pointer is undefined
  // behaviour; an empty path is passed instead.
  const char* home = std::getenv("HOME");
  auto file = check_file_to_open(*path, home != nullptr ? std::filesystem::path(home) : std::filesystem::path());
  if (!file) return std::unexpected(file.error());
  // The program is looked up for the path that the check returned and not for the raw argument, so
  // the answer describes one and the same file. When no program is found, "program" is null.
  const std::optional<std::string> program = app.program_for_file(file->path.string());
  json::Object out{
      {"path", json::Value(file->path.string())},
      {"needsAsking", json::Value(file->needs_asking())},
      {"outsideHome", json::Value(file->outside_home)},
      {"executable", json::Value(file->executable)},
      {"program", program ? json::Value(*program) : json::Value()},
  };
  return json::to_compact(json::Value(std::move(out)));
}

// Answers a call once: with what it is given, or with `fallback` when it is dropped unanswered.
class AnswerOnce {
 public:
  AnswerOnce(std::function<void(Answer)> respond, std::string fallback)
      : respond_(std::move(respond)), fallback_(std::move(fallback)) {}
  // Two copies would each hold the callback and could both answer. Code that must share one
  // instance holds it through a shared_ptr, as hand_off_test_live_spec does.
  AnswerOnce(const AnswerOnce&) = delete;
  AnswerOnce& operator=(const AnswerOnce&) = delete;
  // respond_ is still set only if give never ran, so the fallback is sent in that case alone. The
  // callback must not throw here, since an exception leaving a destructor ends the program.
  ~AnswerOnce() {
    if (respond_) respond_(std::move(fallback_));
  }
  void give(Answer answer) {
    // The callback is taken out before it is called, so a second give does nothing and the
    // destructor stays silent. There is no lock, so give must not run on two threads at once.
    auto respond = std::exchange(respond_, nullptr);
    if (respond) respond(std::move(answer));
  }

 private:
  // Empty once the answer has been given; both give and the destructor use this as the sign that
  // nothing more is due.
  std::function<void(Answer)> respond_;
  std::string fallback_;
};

// What went wrong with config.json, and the user's word to start afresh from it.
Answer call_get_config_notices(const Call&, AppHandle&) { return get_config_notices(); }
Answer call_start_config_afresh(const Call&, AppHandle& app) { return start_config_afresh_cmd(app); }

// Decoded in the task, then run on the blocking pool, which answers: the task's worker is free meanwhile.
void hand_off_test_live_spec(Call& call, AppHandle& app) {
  // Decoding errors are answered directly through call.respond, so both arguments must be decoded
  // before the callback is moved into AnswerOnce below.
  auto spec = arg_text(call.body, call.name, "spec");
  if (!spec) return call.respond(std::unexpected(spec.error()));
  auto key = arg_optional_text(call.body, call.name, "key");
  if (!key) return call.respond(std::unexpected(key.error()));
  // The failure result is turned into text up front, so it is ready if the blocking work is
  // dropped or ends by an exception. The page then gets an ordinary test result with an error
  // instead of waiting forever.
  LiveTestResult failed;
  failed.error = std::string(kTestFailedText);
  auto answer = std::make_shared<AnswerOnce>(std::move(call.respond), to_json(failed));
  // The closure owns the spec, the key and a share of the answer, because this function returns
  // before the work runs. The app is held by reference and must outlive the work; mutable is
  // needed so that the key can be wiped.
  app.spawn_blocking([&app, answer, spec = std::move(*spec), key = std::move(*key)]() mutable {
    LiveTestResult result = test_live_spec_blocking(spec, key, app.http(), app.secrets());
    if (key) wipe(*key);
    answer->give(to_json(result));
  });
}

// Answers a call off the thread that delivers calls: a broken invariant in its body ends only that work, and
// the call is still answered once.
void answer_elsewhere(Answer (*body)(const Call&, AppHandle&), Call& call, AppHandle& app) {
  Answer answer;
  // Only exceptions derived from std::exception become an error answer with their what() text;
  // another kind of exception would leave this function with the call unanswered.
  try {
    answer = body(call, app);
  } catch (const std::exception& e) {
    answer = std::unexpected(std::string(e.what()));
  }
  // Kept outside the try block: if respond itself threw, catching it there would lead to a second
  // answer for the same call.
  call.respond(std::move(answer));
}

// Run on the blocking pool, which answers: a call into the credential store waits for as long as an unlock
// prompt stays open, and neither the thread that delivers calls nor a task's worker may wait with it.
template <Answer (*Body)(const Call&, AppHandle&)>
void on_blocking_pool(Call& call, AppHandle& app) {
  // The whole call moves into the closure, so its body and callback live until the blocking work
  // has run. Body is a template argument, which gives each command a plain function pointer that
  // fits the hand_off field.
  app.spawn_blocking([&app, blocking_call = std::move(call)]() mutable { answer_elsewhere(Body, blocking_call, app); });
}

// at_once: where the call is delivered; task: on the worker pool; in_order: on the file-work thread, after the
// calls of that kind before it (a file's reads and writes never hold the main thread, and saves land in order).
enum class Runs { at_once, task, in_order };

// One row of the table. An at_once row must have a body, since invoke_dispatch calls it without a
// null check and ignores hand_off there. For the other two kinds hand_off is looked at first, so a
// row that sets it runs as a task and may leave body null.
struct Command {
  std::string_view name;
  Runs runs;
  Answer (*body)(const Call&, AppHandle&);
  // A task that answers later from elsewhere, in place of `body`.
  void (*hand_off)(Call&, AppHandle&) = nullptr;
};

// Every command the pages may call. A name joins the table when its body exists.
constexpr std::array kCommands{
    Command{"get_config", Runs::in_order, call_get_config},
    Command{"save_config_cmd", Runs::in_order, call_save_config_cmd},
    Command{"get_clipboard_history", Runs::at_once, call_get_clipboard_history},
    Command{"restore_clipboard_item", Runs::at_once, call_restore_clipboard_item},
    Command{"clear_clipboard_history", Runs::at_once, call_clear_clipboard_history},
    Command{"update_hotkey", Runs::at_once, call_update_hotkey},
    Command{"get_hotkey_failures", Runs::at_once, call_get_hotkey_failures},
    Command{"open_settings", Runs::at_once, call_open_settings},
    Command{"tray_shown", Runs::at_once, call_tray_shown},
    Command{"quit_app", Runs::at_once, call_quit_app},
    Command{"hide_overlay", Runs::at_once, call_hide_overlay},
    Command{"set_pinned", Runs::at_once, call_set_pinned},
    Command{"complete_onboarding", Runs::at_once, call_complete_onboarding},
    Command{"record_snippet_use", Runs::in_order, call_record_snippet_use},
    Command{"get_usage_stats", Runs::in_order, call_get_usage_stats},
    Command{"clear_usage_history", Runs::in_order, call_clear_usage_history},
    Command{"run_command_cmd", Runs::task, call_run_command_cmd},
    Command{"get_live_values", Runs::at_once, call_get_live_values},
    Command{"set_live_enabled", Runs::at_once, call_set_live_enabled},
    Command{"has_live_key", Runs::task, nullptr, on_blocking_pool<call_has_live_key>},
    Command{"set_live_key", Runs::task, nullptr, on_blocking_pool<call_set_live_key>},
    Command{"delete_live_key", Runs::task, nullptr, on_blocking_pool<call_delete_live_key>},
    Command{"test_live_spec", Runs::task, nullptr, hand_off_test_live_spec},
    Command{"export_pages_cmd", Runs::task, call_export_pages_cmd},
    Command{"import_pages_cmd", Runs::task, call_import_pages_cmd},
    Command{"pick_file_cmd", Runs::task, call_pick_file_cmd},
    Command{"pick_folder_cmd", Runs::task, call_pick_folder_cmd},
    Command{"get_config_notices", Runs::at_once, call_get_config_notices},
    Command{"start_config_afresh", Runs::in_order, call_start_config_afresh},
    Command{"copy_secret_cmd", Runs::at_once, call_copy_secret_cmd},
    Command{"copy_rich_text_cmd", Runs::at_once, call_copy_rich_text_cmd},
    Command{"check_file_to_open_cmd", Runs::task, call_check_file_to_open_cmd},
};

}  // namespace

// The text for a name that is not in the table. invoke_dispatch does not send it; it only returns
// false.
std::string not_found_text(std::string_view name) {
  std::string s = "Command ";
  s.append(name).append(" not found");
  return s;
}

// Returns whether the name was known, not whether the command succeeded: failures travel in the
// answer. After true the call may have been moved from and must not be answered again; after false
// it is untouched and still waits for an answer.
bool invoke_dispatch(Call& call, AppHandle& app) {
  const Command* command = nullptr;
  // A plain scan without an early exit, so a name entered twice would resolve to its last row.
  // Names must match exactly, including case.
  for (const Command& c : kCommands)
    if (c.name == call.name) command = &c;
  if (command == nullptr) return false;

  if (command->runs == Runs::at_once) {
    // A broken invariant here propagates: on the thread that delivers calls it ends the program.
    Answer answer = command->body(call, app);
    // The call has been answered by the time invoke_dispatch returns, unlike calls queued below,
    // whose answer may come later.
    call.respond(std::move(answer));
    return true;
  }

  // Tested before the task and in_order branches, because such rows have no body to run there. The
  // hand_off function takes over the duty to answer, including for arguments it rejects.
  if (command->hand_off != nullptr) {
    app.spawn_task([&app, hand_off = command->hand_off, task_call = std::move(call)]() mutable {
      hand_off(task_call, app);
    });
    return true;
  }

  // One closure serves both remaining kinds of row, which differ only in where it runs. It owns
  // the call, and answer_elsewhere turns an exception in the body into an error answer.
  auto job = [&app, body = command->body, task_call = std::move(call)]() mutable {
    answer_elsewhere(body, task_call, app);
  };
  if (command->runs == Runs::task) {
    app.spawn_task(std::move(job));
  } else if (on_file_work_thread()) {
    // A call read on the file-work thread itself (a large one) keeps its place there.
    job();
  } else {
    // Queued behind earlier file work. A save_config_cmd followed by get_config therefore runs in
    // that order, and the read sees the state that the save left.
    post_file_work(std::move(job));
  }
  // The work may only have been queued at this point, so true does not mean that an answer has
  // been sent.
  return true;
}

// Returns a copy, so the caller may change or wipe it without touching the body. An empty string
// is accepted, while a JSON null counts as a wrong type and not as a missing key.
std::expected<std::string, std::string> arg_text(const Body& body, std::string_view command, std::string_view key) {
  auto v = lookup(body, command, key);
  if (!v) return std::unexpected(v.error());
  if (*v == nullptr) return std::unexpected(missing(command, key));
  if (const std::string* s = (*v)->as_string()) return *s;
  return std::unexpected(invalid_args(command, key, type_mismatch(**v, "a string")));
}

// Missing and null both give an empty optional, and a string gives its value, even an empty one.
// Anything else, such as the number 5, is an error and is not treated as absent.
std::expected<std::optional<std::string>, std::string> arg_optional_text(const Body& body, std::string_view command,
                                                                         std::string_view key) {
  auto v = lookup(body, command, key);
  if (!v) return std::unexpected(v.error());
  if (*v == nullptr || (*v)->is_null()) return std::optional<std::string>{};
  if (const std::string* s = (*v)->as_string()) return std::optional<std::string>{*s};
  return std::unexpected(invalid_args(command, key, type_mismatch(**v, "a string")));
}

// Accepts only a JSON boolean: the number 1 and the text "true" are rejected with a type mismatch.
std::expected<bool, std::string> arg_switch(const Body& body, std::string_view command, std::string_view key) {
  auto v = lookup(body, command, key);
  if (!v) return std::unexpected(v.error());
  if (*v == nullptr) return std::unexpected(missing(command, key));
  if (const bool* b = (*v)->as_bool()) return *b;
  return std::unexpected(invalid_args(command, key, type_mismatch(**v, "a boolean")));
}

std::expected<std::uint64_t, std::string> arg_position(const Body& body, std::string_view command,
                                                       std::string_view key) {
  auto v = lookup(body, command, key);
  if (!v) return std::unexpected(v.error());
  if (*v == nullptr) return std::unexpected(missing(command, key));
  // Unsigned values are taken first. An integer held as signed, such as -1, then gets its own
  // message: "invalid value: integer `-1`, expected u64". Text, booleans and the like fall through
  // to the general type mismatch.
  if (const std::uint64_t* u = (*v)->as_uint()) return *u;
  if (const auto* i = std::get_if<std::int64_t>(&(*v)->data))
    return std::unexpected(
        invalid_args(command, key, "invalid value: integer `" + std::to_string(*i) + "`, expected u64"));
  return std::unexpected(invalid_args(command, key, type_mismatch(**v, "u64")));
}

// The shape of the config is judged by read_config_value. Its error text becomes the reason inside
// invalid_args, so the page sees which command and key the bad config came with.
std::expected<AppConfig, std::string> arg_config(const Body& body, std::string_view command, std::string_view key) {
  auto v = lookup(body, command, key);
  if (!v) return std::unexpected(v.error());
  if (*v == nullptr) return std::unexpected(missing(command, key));
  auto config = read_config_value(**v);
  if (!config) return std::unexpected(invalid_args(command, key, config.error()));
  return config;
}

}  // namespace kestrova

// WebKitGTK is opened when the first web view is made, not with the program. Linked, the engine and its
// libraries (JavaScriptCore, ICU, libsoup) are loaded and relocated before main runs: about 100 ms of the
// start, all of it ahead of the tray icon and the hotkeys, which need none of it. The shell calls the engine
// through this table, filled from the library at its first use (webkit_calls.hpp routes its calls here).
#pragma once

#include <webkit2/webkit2.h>

namespace kestrova::platform {

// Every function of the engine (and of libsoup, which comes with it) that the shell calls. One it calls but
// this list leaves out is a link error: the program is not linked with the engine.
#define KESTROVA_WEBKIT_FUNCTIONS(X) \
  X(jsc_context_get_type) \
  X(jsc_value_get_context) \
  X(jsc_value_is_string) \
  X(jsc_value_new_string) \
  X(jsc_value_to_json) \
  X(jsc_value_to_string) \
  X(soup_message_headers_append) \
  X(soup_message_headers_new) \
  X(webkit_context_menu_get_item_at_position) \
  X(webkit_context_menu_get_items) \
  X(webkit_context_menu_get_n_items) \
  X(webkit_context_menu_item_get_stock_action) \
  X(webkit_context_menu_item_is_separator) \
  X(webkit_context_menu_remove) \
  X(webkit_get_major_version) \
  X(webkit_get_micro_version) \
  X(webkit_get_minor_version) \
  X(webkit_navigation_action_get_navigation_type) \
  X(webkit_navigation_action_get_request) \
  X(webkit_navigation_policy_decision_get_navigation_action) \
  X(webkit_navigation_policy_decision_get_type) \
  X(webkit_policy_decision_ignore) \
  X(webkit_script_message_reply_ref) \
  X(webkit_script_message_reply_return_error_message) \
  X(webkit_script_message_reply_return_value) \
  X(webkit_script_message_reply_unref) \
  X(webkit_security_manager_register_uri_scheme_as_cors_enabled) \
  X(webkit_security_manager_register_uri_scheme_as_secure) \
  X(webkit_settings_get_hardware_acceleration_policy) \
  X(webkit_settings_new) \
  X(webkit_settings_set_enable_developer_extras) \
  X(webkit_settings_set_enable_write_console_messages_to_stdout) \
  X(webkit_settings_set_hardware_acceleration_policy) \
  X(webkit_settings_set_javascript_can_access_clipboard) \
  X(webkit_uri_request_get_uri) \
  X(webkit_uri_scheme_request_finish_error) \
  X(webkit_uri_scheme_request_finish_with_response) \
  X(webkit_uri_scheme_request_get_path) \
  X(webkit_uri_scheme_response_new) \
  X(webkit_uri_scheme_response_set_content_type) \
  X(webkit_uri_scheme_response_set_http_headers) \
  X(webkit_user_content_manager_add_script) \
  X(webkit_user_content_manager_new) \
  X(webkit_user_content_manager_register_script_message_handler_with_reply) \
  X(webkit_user_script_new) \
  X(webkit_user_script_unref) \
  X(webkit_web_context_get_security_manager) \
  X(webkit_web_context_new) \
  X(webkit_web_context_register_uri_scheme) \
  X(webkit_web_context_set_cache_model) \
  X(webkit_web_view_call_async_javascript_function) \
  X(webkit_web_view_call_async_javascript_function_finish) \
  X(webkit_web_view_evaluate_javascript) \
  X(webkit_web_view_get_is_web_process_responsive) \
  X(webkit_web_view_get_snapshot) \
  X(webkit_web_view_get_snapshot_finish) \
  X(webkit_web_view_get_type) \
  X(webkit_web_view_get_uri) \
  X(webkit_web_view_load_uri) \
  X(webkit_web_view_set_background_color)

struct WebKitLibrary {
#define KESTROVA_WEBKIT_POINTER(name) decltype(&::name) name = nullptr;
  KESTROVA_WEBKIT_FUNCTIONS(KESTROVA_WEBKIT_POINTER)
#undef KESTROVA_WEBKIT_POINTER
};

// Opens the engine at the first call (on the main thread); a program without it cannot show a page, and ends
// with the loader's reason.
const WebKitLibrary& webkit_library();

}  // namespace kestrova::platform

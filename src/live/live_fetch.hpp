// The one web request a live specification describes, turned into a JSON value or a failure text.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "lib/json.hpp"

namespace kestrova {

class HttpClient;
struct LiveSpec;

// The piece of `url` that failure texts name: what follows "://" up to the next "/", "?" or "#", with a port
// kept and any "user:password@" left out.
std::string live_host_text(std::string_view url);

// Every well-formed "{{date-N}}" replaced by the date N days before `today` as YYYY-MM-DD; the rest as it is.
std::string expand_date_placeholders(std::string_view text, std::chrono::year_month_day today);

// How long a live request has, all told, unless it is given less.
inline constexpr std::chrono::milliseconds kLiveRequestTimeout{10000};

// Blocks until the answer is read or the request failed (at the latest `timeout` from now). `key`, when given
// and not empty, authenticates.
std::expected<json::Value, std::string> live_fetch(const LiveSpec& spec, const std::optional<std::string>& key,
                                                   HttpClient& http,
                                                   std::chrono::milliseconds timeout = kLiveRequestTimeout);
// The same with today's date given instead of read from the local clock.
std::expected<json::Value, std::string> live_fetch(const LiveSpec& spec, const std::optional<std::string>& key,
                                                   HttpClient& http, std::chrono::year_month_day today,
                                                   std::chrono::milliseconds timeout = kLiveRequestTimeout);

}  // namespace kestrova

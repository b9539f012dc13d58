/*
 * Splits a JSON text into its large flat objects and the rest, and keeps for one window the record
 * texts its page has, so that either side can send an id in place of a text. find_big_records
 * gives each record a string shared by equal texts; HeldRecords::send looks that string up by
 * address, writes ids into the configuration and reports what was added and dropped. In the other
 * direction, hold stores a record from the page and resolve turns a call's ids back into views of
 * stored texts. An entry that send drops can still be resolved until let_go removes it. The table
 * of shared texts has a mutex; HeldRecords has no lock.
 */
#include "lib/held_records.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <mutex>

namespace kestrova {

namespace {

// Equal record texts share one string while any window holds one, so that a window's records are matched by
// their address on the main thread, and the texts of the windows cost their memory once.
class SharedTexts {
 public:
  std::shared_ptr<const std::string> get(std::string_view text) {
    const std::size_t hash = std::hash<std::string_view>{}(text);
    std::lock_guard lock(mutex_);
    auto [it, end] = texts_.equal_range(hash);
    // Entries are keyed by hash alone, so different texts may sit under one key and only the full
    // comparison decides.
    while (it != end) {
      if (auto kept = it->second.lock()) {
        if (*kept == text) return kept;
        ++it;
      } else {
        // erase returns the next entry and leaves `end` valid, so expired entries can go during
        // the walk.
        it = texts_.erase(it);
      }
    }
    auto made = std::make_shared<const std::string>(text);
    texts_.emplace(hash, made);
    // Texts no window holds any more are swept out now and then, so the table stays the size of what is held.
    if (++added_ > texts_.size()) {
      std::erase_if(texts_, [](const auto& entry) { return entry.second.expired(); });
      added_ = 0;
    }
    return made;
  }

 private:
  std::mutex mutex_;
  std::unordered_multimap<std::size_t, std::weak_ptr<const std::string>> texts_;
  std::size_t added_ = 0;
};

SharedTexts& shared_texts() {
  static SharedTexts texts;
  return texts;
}

// The quote that ends the string opening at `at`, or the text's end.
std::size_t string_end(std::string_view s, std::size_t at) {
  std::size_t from = at + 1;
  for (;;) {
    const void* found = std::memchr(s.data() + from, '"', s.size() - from);
    if (found == nullptr) return s.size();
    const std::size_t quote = static_cast<const char*>(found) - s.data();
    // An odd number of backslashes escapes the quote, an even number only escape each other. The
    // count stops at `from`, just past the last quote skipped.
    std::size_t slashes = 0;
    while (quote - slashes > from && s[quote - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return quote;
    from = quote + 1;
  }
}

std::string invalid(std::string_view why) { return "invalid IPC message: " + std::string(why); }

// A p and one to nineteen digits. The core's own ids start with c, so both kinds share one map
// without clashing.
bool is_page_id(std::string_view id) {
  constexpr std::size_t kLongestId = 20;
  return id.size() >= 2 && id.size() <= kLongestId && id[0] == 'p' &&
         std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

BigRecords find_big_records(std::string json_text) {
  BigRecords out;
  out.text = std::make_shared<const std::string>(std::move(json_text));
  const std::string_view s = *out.text;
  struct Open {
    std::size_t begin;
    bool object;
    bool plain;  // no object or array inside
  };
  std::vector<Open> open;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      i = string_end(s, i);
    } else if (c == '{' || c == '[') {
      // Marking the direct parent is enough: it marked its own parent when it opened.
      if (!open.empty()) open.back().plain = false;
      open.push_back({i, c == '{', true});
    } else if (c == '}' || c == ']') {
      if (open.empty()) break;  // not JSON after all: what was found stands
      const Open o = open.back();
      open.pop_back();
      // Both braces count: an object opening at 10 and closing at 16393 has 16384 bytes, just
      // enough.
      if (o.object && o.plain && i + 1 - o.begin >= kHeldRecordBytes)
        out.records.push_back({o.begin, i + 1, shared_texts().get(s.substr(o.begin, i + 1 - o.begin))});
    }
  }
  return out;
}

HeldCall::HeldCall(std::shared_ptr<const std::string> text) : runs_{*text}, size_(text->size()) {
  owners_.push_back(std::move(text));
}

// The view returned points into a text this call owns or into `scratch`, so it must not outlive
// either.
std::string_view HeldCall::text(std::string& scratch) const {
  if (runs_.size() == 1) return runs_.front();
  scratch.clear();
  scratch.reserve(size_);
  for (std::string_view run : runs_) scratch.append(run);
  return scratch;
}

// Records from the page stay out of by_text_, so send never names them. The key is an address,
// which holds because the entry owns the string.
void HeldRecords::add(std::string id, Entry entry) {
  bytes_ += entry.text.size();
  if (!entry.from_page) by_text_.emplace(entry.owner.get(), id);
  entries_.emplace(std::move(id), std::move(entry));
}

std::expected<void, std::string> HeldRecords::hold(std::shared_ptr<const std::string> message) {
  std::string_view rest = *message;
  rest.remove_prefix(1);
  const std::size_t space = rest.find(' ');
  const std::string_view id = rest.substr(0, space);
  if (space == std::string_view::npos || !is_page_id(id) || entries_.contains(id))
    return std::unexpected(invalid("a record to hold needs a new id of the page's (p1, p2, ...)"));
  const std::string_view text = rest.substr(space + 1);
  if (bytes_ + text.size() > kMaxHeldBytes)
    return std::unexpected(invalid("the records held for this window would pass " + std::to_string(kMaxHeldBytes) +
                                   " bytes"));
  // `text` is a view into the message, which the entry now owns, so the record is not copied.
  add(std::string(id), Entry{std::move(message), text, true, false, sent_});
  return {};
}

std::expected<HeldCall, std::string> HeldRecords::resolve(std::shared_ptr<const std::string> message) {
  HeldCall call;
  const std::string_view s = std::string_view(*message).substr(1);
  std::size_t at = 0;
  while (at < s.size()) {
    const std::size_t open = s.find('\x02', at);
    // With p1 held, {"a":\x02p1\x03} becomes three runs: {"a":, the text of p1, and }.
    call.runs_.push_back(s.substr(at, open - at));
    if (open == std::string_view::npos) break;
    const std::size_t close = s.find('\x03', open + 1);
    if (close == std::string_view::npos) return std::unexpected(invalid("a record's name is not closed"));
    const std::string_view id = s.substr(open + 1, close - open - 1);
    const auto found = entries_.find(id);
    if (found == entries_.end())
      return std::unexpected(invalid("the call names a record the core does not hold (" + std::string(id) + ")"));
    Entry& entry = found->second;
    // Using a dropped record does not revive it; the page has been told to let it go.
    if (!entry.dropped) entry.used = sent_;
    // Sharing ownership keeps the run readable even if let_go erases the entry before the call is
    // put together.
    call.owners_.push_back(entry.owner);
    call.runs_.push_back(entry.text);
    at = close + 1;
  }
  for (std::string_view run : call.runs_) call.size_ += run.size();
  call.owners_.push_back(std::move(message));
  return call;
}

void HeldRecords::let_go(std::string_view message) {
  message.remove_prefix(1);
  while (!message.empty()) {
    const std::size_t space = message.find(' ');
    const auto found = entries_.find(message.substr(0, space));
    // Only what the core dropped: the page has no say over what it still holds.
    if (found != entries_.end() && found->second.dropped) {
      // Dropped records count towards the window's limit until this point, as their texts are
      // still kept.
      bytes_ -= found->second.text.size();
      entries_.erase(found);
    }
    if (space == std::string_view::npos) break;
    message.remove_prefix(space + 1);
  }
}

HeldPayload HeldRecords::send(const BigRecords& records) {
  // Counted first, so that records used below carry this configuration's number and survive the
  // sweep at the end.
  ++sent_;
  HeldPayload out;
  const std::string_view whole = *records.text;
  std::size_t at = 0;
  for (const BigRecords::Record& record : records.records) {
    out.value.append(whole.substr(at, record.begin - at));
    at = record.end;
    std::string id;
    // A text that occurs twice in one configuration is added once: the second occurrence finds the
    // id made for the first.
    if (const auto found = by_text_.find(record.text.get()); found != by_text_.end()) {
      id = found->second;
    } else if (bytes_ + record.text->size() <= kMaxHeldBytes) {
      id = "c" + std::to_string(++next_id_);
      out.added.emplace_back(id, record.text);
      add(id, Entry{record.text, *record.text, false, false, sent_});
    } else {
      out.value.append(*record.text);  // whole, as the window may hold no more
      continue;
    }
    entries_.find(id)->second.used = sent_;
    out.value.append(R"({"\u0002":")").append(id).append("\"}");
  }
  out.value.append(whole.substr(at));

  // Unused by this configuration, the one before, and every call since the one before that.
  for (auto& [id, entry] : entries_) {
    // A record last used at configuration 5 stays through 6 and is dropped at 7; a call naming it
    // between 6 and 7 keeps it until 8.
    if (entry.dropped || entry.used + 2 > sent_) continue;
    entry.dropped = true;
    // If the same text comes back later, it is added under a new id, even while the old entry
    // awaits let_go.
    if (!entry.from_page) by_text_.erase(entry.owner.get());
    out.dropped.push_back(id);
  }
  return out;
}

std::size_t HeldPayload::held_size() const {
  // An upper bound: 32 covers the 20 fixed characters, and each item adds its quotes, colon and
  // comma.
  std::size_t n = 32;
  for (const auto& [id, text] : added) n += id.size() + text->size() + 4;
  for (const std::string& id : dropped) n += id.size() + 3;
  return n;
}

void HeldPayload::append_held(std::string& out) const {
  out.append(R"({"add":{)");
  for (std::size_t i = 0; i < added.size(); ++i)
    out.append(i > 0 ? ",\"" : "\"").append(added[i].first).append("\":").append(*added[i].second);
  out.append(R"(},"drop":[)");
  for (std::size_t i = 0; i < dropped.size(); ++i) out.append(i > 0 ? ",\"" : "\"").append(dropped[i]).append("\"");
  out.append("]}");
}

std::string HeldPayload::held() const {
  std::string out;
  out.reserve(held_size());
  append_held(out);
  return out;
}

// next_id_ is not reset, so a core id given to the former document never names a record of the new
// one.
void HeldRecords::clear() {
  entries_.clear();
  by_text_.clear();
  bytes_ = 0;
  sent_ = 0;
}

}  // namespace kestrova

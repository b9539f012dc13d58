// Big records cross the bridge once. Every save carries a whole configuration and every "config-changed" brings
// it back, though an edit changes a record or two; with a 30 MB image in it, moving and parsing it whole would
// cost the pages' shared web process a large part of a second each time. So a page and the core each keep the
// texts of the big records (objects whose members are all plain values, 16 KiB of JSON text or more) that have
// crossed between them, under an id, and later messages name the record instead of carrying it.
//
// Wire forms, besides a plain call's JSON text (ui/src/shared/bridge.ts writes them, platform/bridge.hpp routes):
//   "\x02<id> <record>"  the page hands over a record's JSON text under an id of its own ("p1", "p2", ...)
//   "\x03<call>"         a call whose JSON text may name held records, each as "\x02<id>\x03" in place of its text
//   "\x04<id> <id> ..."  the page has let go of records the core dropped (see below)
// Towards the page, a configuration (the "config-changed" payload, the get_config answer) goes as its JSON text
// with each big record the page holds replaced by {"\u0002":"<id>"}, plus
//   {"add": {"<id>": <record>, ...}, "drop": ["<id>", ...]}
// the records it now holds under new ids of the core's ("c1", ...) and the ones it may let go of.
//
// Both sides stay in step. The core drops a record (it names it in "drop" and refers to it no more) once it has
// been used by neither of the last two configurations sent nor a call since; it still takes calls that name it
// until the page says it has let go ("\x04"), since a call may be on its way. A new document starts with nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrova {

// A record shorter than this crosses whole each time: keeping it would gain little.
inline constexpr std::size_t kHeldRecordBytes = 16 * 1024;

// The big records of one JSON text, found once for every window it goes to.
struct BigRecords {
  struct Record {
    std::size_t begin = 0;  // where its text starts in `text`, and ends
    std::size_t end = 0;
    // Its text, the same object for equal texts anywhere in the process while one is held.
    std::shared_ptr<const std::string> text;
  };
  std::shared_ptr<const std::string> text;
  std::vector<Record> records;  // in text order, none inside another
};

// Finds the big records of a JSON text (its members all plain values, kHeldRecordBytes of text or more). For
// any thread; the scan reads the text once, quickly across long strings.
BigRecords find_big_records(std::string json_text);

// A call of a page, its records named: put together on any thread.
class HeldCall {
 public:
  HeldCall() = default;
  // A call that names nothing: its message is its text.
  explicit HeldCall(std::shared_ptr<const std::string> text);

  std::size_t size() const { return size_; }
  // The call's whole JSON text, each named record's text in its place: put together in `scratch` unless it is
  // one piece.
  std::string_view text(std::string& scratch) const;

 private:
  friend class HeldRecords;
  // The call's message and the texts of the records it names, which the runs are parts of.
  std::vector<std::shared_ptr<const std::string>> owners_;
  std::vector<std::string_view> runs_;
  std::size_t size_ = 0;
};

// The configuration as one window gets it: the payload and what it holds from now on.
struct HeldPayload {
  std::string value;  // the JSON text, with {"\u0002":"<id>"} for records the window holds
  std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> added;  // id and text
  std::vector<std::string> dropped;

  // {"add": {...}, "drop": [...]}, appended where it goes: the texts added are copied once, into the script.
  void append_held(std::string& out) const;
  std::size_t held_size() const;
  std::string held() const;
};

// The records one window's document holds, as the core keeps them. Used on the thread that takes the page's
// messages and sends it its events (the main thread).
class HeldRecords {
 public:
  // A record handed over ("\x02<id> <record>", the message whole). Fails for an id the page may not give
  // (not "p<digits>", or one already held) and beyond the memory a window may hold.
  std::expected<void, std::string> hold(std::shared_ptr<const std::string> message);
  // A call that names held records ("\x03<call>"): fails naming the first record that is not held.
  std::expected<HeldCall, std::string> resolve(std::shared_ptr<const std::string> message);
  // The page has let go of these ("\x04<id> ..."): they are forgotten.
  void let_go(std::string_view message);
  // A configuration for this window: records it holds named, others added; those unused for long dropped.
  HeldPayload send(const BigRecords& records);
  // A new document: it holds nothing.
  void clear();

  std::size_t count() const { return entries_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  struct Entry {
    std::shared_ptr<const std::string> owner;  // the record's text, or the message that carried it
    std::string_view text;
    bool from_page = false;
    bool dropped = false;      // named in a "drop": the page may still name it until it lets go
    std::uint64_t used = 0;    // the configuration sent last when it was last used
  };

  void add(std::string id, Entry entry);

  std::map<std::string, Entry, std::less<>> entries_;
  // The core's records that the page holds and may be named in a configuration, by their shared text.
  std::unordered_map<const std::string*, std::string> by_text_;
  std::uint64_t sent_ = 0;        // configurations sent
  std::uint64_t next_id_ = 0;     // of the core's own ids
  std::size_t bytes_ = 0;
};

// The most record text one window may hold (the engine's own limit on one text is 2^31 - 1 characters).
inline constexpr std::size_t kMaxHeldBytes = std::size_t{1} << 30;

}  // namespace kestrova

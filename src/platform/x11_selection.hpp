// Reads the CLIPBOARD selection from its owner over an X connection of its own, on the calling thread, so
// that no owner holds up the windows or the next read: every wait for the owner has a deadline (an owner that
// never answers costs `patience` once, not at every request), and a transfer stops once it has brought
// `max_bytes`.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::platform {

struct SelectionBytes {
  std::string type;   // the atom name of what the owner sent ("UTF8_STRING", "image/png"...)
  std::string bytes;  // at most the asked-for maximum
  std::uint64_t size = 0;  // the whole transfer as the owner announced it; more than bytes.size() when cut
};

class X11SelectionReader {
 public:
  // Opens the connection at once; reads then answer nothing when the display cannot be reached.
  X11SelectionReader();
  ~X11SelectionReader();
  X11SelectionReader(const X11SelectionReader&) = delete;
  X11SelectionReader& operator=(const X11SelectionReader&) = delete;

  // The targets the owner offers, by name; empty without an owner or an answer.
  std::vector<std::string> targets(std::chrono::milliseconds patience);
  // The owner's data as `target`, or nothing (refused, no owner, no answer in time).
  std::optional<SelectionBytes> read(std::string_view target, std::size_t max_bytes, std::chrono::milliseconds patience);

 private:
  xcb_atom_t atom(std::string_view name);
  std::string atom_name(xcb_atom_t a);
  // The next event for `window` within `deadline`; nullptr when none came.
  std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> next_event(xcb_window_t window,
                                                                         std::chrono::steady_clock::time_point deadline);

  std::mutex mutex_;  // one read at a time on the connection
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  // The owner that let a request pass its deadline: not asked again while it holds the selection.
  xcb_window_t silent_owner_ = XCB_WINDOW_NONE;
};

}  // namespace kestrova::platform

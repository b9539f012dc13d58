#include "platform/x11_selection.hpp"

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kestrova::platform {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* r) {
  return Reply<T>(r, &std::free);
}

// A transfer that trickles in stops here whatever its pace.
constexpr std::chrono::seconds kWholeTransfer{10};

}  // namespace

X11SelectionReader::X11SelectionReader() {
  c_ = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c_) != 0) {
    xcb_disconnect(c_);
    c_ = nullptr;
    return;
  }
  const xcb_setup_t* setup = xcb_get_setup(c_);
  root_ = xcb_setup_roots_iterator(setup).data->root;
}

X11SelectionReader::~X11SelectionReader() {
  if (c_ != nullptr) xcb_disconnect(c_);
}

xcb_atom_t X11SelectionReader::atom(std::string_view name) {
  auto r = reply(xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                                       nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string X11SelectionReader::atom_name(xcb_atom_t a) {
  auto r = reply(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, a), nullptr));
  if (!r) return {};
  return std::string(xcb_get_atom_name_name(r.get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(r.get())));
}

std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> X11SelectionReader::next_event(
    xcb_window_t window, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(e, &std::free);
      const std::uint8_t kind = e->response_type & 0x7F;
      // Events of the windows of earlier reads (a transfer given up) are left behind.
      if (kind == XCB_SELECTION_NOTIFY && reinterpret_cast<xcb_selection_notify_event_t*>(e)->requestor == window)
        return event;
      if (kind == XCB_PROPERTY_NOTIFY && reinterpret_cast<xcb_property_notify_event_t*>(e)->window == window)
        return event;
    }
    if (xcb_connection_has_error(c_) != 0) return {nullptr, &std::free};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {nullptr, &std::free};
    pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left.count()));
  }
}

std::optional<SelectionBytes> X11SelectionReader::read(std::string_view target, std::size_t max_bytes,
                                                       std::chrono::milliseconds patience) {
  std::lock_guard lock(mutex_);
  if (c_ == nullptr) return std::nullopt;
  const xcb_atom_t clipboard = atom("CLIPBOARD");
  const xcb_atom_t wanted = atom(target);
  const xcb_atom_t incr = atom("INCR");
  const xcb_atom_t property = atom("KESTROVA_SELECTION");
  if (clipboard == XCB_ATOM_NONE || wanted == XCB_ATOM_NONE) return std::nullopt;
  auto owner = reply(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard), nullptr));
  if (!owner || owner->owner == XCB_WINDOW_NONE || owner->owner == silent_owner_) return std::nullopt;

  // A window for this read alone: whatever a given-up owner still sends goes to a window that is gone.
  const xcb_window_t window = xcb_generate_id(c_);
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  struct Gone {
    xcb_connection_t* c;
    xcb_window_t w;
    ~Gone() {
      xcb_destroy_window(c, w);
      xcb_flush(c);
    }
  } gone{c_, window};

  xcb_convert_selection(c_, window, clipboard, wanted, property, XCB_CURRENT_TIME);
  xcb_flush(c_);

  const auto start = std::chrono::steady_clock::now();
  const auto whole = start + kWholeTransfer;
  auto notice = next_event(window, start + patience);
  while (notice && (notice->response_type & 0x7F) != XCB_SELECTION_NOTIFY)
    notice = next_event(window, start + patience);
  if (!notice) {
    silent_owner_ = owner->owner;
    return std::nullopt;
  }
  if (reinterpret_cast<xcb_selection_notify_event_t*>(notice.get())->property == XCB_ATOM_NONE)
    return std::nullopt;

  // Reads the property whole (up to what is still wanted), deleting it: for a transfer in parts that asks
  // the owner for the next one.
  const auto take = [&](std::size_t room) {
    const std::uint32_t units = static_cast<std::uint32_t>(std::min<std::size_t>(room / 4 + 1, UINT32_MAX / 4));
    return reply(xcb_get_property_reply(c_, xcb_get_property(c_, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units),
                                        nullptr));
  };
  const auto bytes_of = [](const xcb_get_property_reply_t* r) {
    return static_cast<std::size_t>(xcb_get_property_value_length(r)) * (r->format / 8);
  };

  auto first = take(max_bytes);
  xcb_flush(c_);
  if (!first) return std::nullopt;
  SelectionBytes out;
  if (first->type != incr) {
    out.type = atom_name(first->type);
    const std::size_t n = std::min(bytes_of(first.get()), max_bytes);
    out.bytes.assign(static_cast<const char*>(xcb_get_property_value(first.get())), n);
    out.size = bytes_of(first.get()) + first->bytes_after;
    return out;
  }

  // In parts: the first holds a lower bound of the whole size; each part is read once it is there, and an
  // empty one ends it.
  if (xcb_get_property_value_length(first.get()) >= 1 && first->format == 32)
    out.size = *static_cast<const std::uint32_t*>(xcb_get_property_value(first.get()));
  std::uint64_t seen = 0;
  for (;;) {
    const auto deadline = std::min(std::chrono::steady_clock::now() + patience, whole);
    auto e = next_event(window, deadline);
    if (!e) return std::nullopt;
    if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) continue;
    const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e.get());
    if (p->atom != property || p->state != XCB_PROPERTY_NEW_VALUE) continue;
    auto part = take(max_bytes - out.bytes.size());
    xcb_flush(c_);
    if (!part) return std::nullopt;
    const std::size_t n = bytes_of(part.get());
    if (n == 0) break;
    if (out.type.empty()) out.type = atom_name(part->type);
    seen += n + part->bytes_after;
    out.bytes.append(static_cast<const char*>(xcb_get_property_value(part.get())),
                     std::min(n, max_bytes - out.bytes.size()));
    if (out.bytes.size() >= max_bytes) break;  // enough: the rest goes to a window that is gone
  }
  out.size = std::max<std::uint64_t>(out.size, seen);
  return out;
}

std::vector<std::string> X11SelectionReader::targets(std::chrono::milliseconds patience) {
  std::optional<SelectionBytes> list = read("TARGETS", 64 * 1024, patience);
  std::vector<std::string> names;
  if (!list) return names;
  std::lock_guard lock(mutex_);
  const std::size_t n = list->bytes.size() / 4;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t a;
    std::memcpy(&a, list->bytes.data() + i * 4, 4);
    names.push_back(atom_name(a));
  }
  return names;
}

}  // namespace kestrova::platform

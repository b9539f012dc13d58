// Small text helpers shared by the core's readers.
#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// `s` without Unicode white space (the White_Space property, CR and LF included) at either end.
std::string_view trim_space(std::string_view s);

// `bytes` as valid UTF-8: every ill-formed sequence becomes U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// The system's message for an error number followed by " (os error N)".
std::string os_error_text(int error_number);

}  // namespace kestrova

#pragma once
// Writing to a standard stream that may be closed.

#include <string_view>

namespace vokra_daxel {

// Writes all bytes to the file descriptor, going on after interruptions; false when the stream
// can't take them (a closed pipe, a full disk). Never raises a signal once SIGPIPE is ignored.
bool write_all(int fd, std::string_view bytes);

}  // namespace vokra_daxel

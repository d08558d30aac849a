#pragma once
// libarchive, loaded when the program first unpacks a tar.gz rather than at its start. The
// functions of <archive.h> that the program calls are defined by this library; they may be
// called only once `load_libarchive` has succeeded.

#include <expected>
#include <string>

namespace vokra_daxel::ondemand {

// Loads libarchive under the file name the build gives, with every function the program calls
// in it, the first time it is called; later calls give the first one's result. The loader's own
// words when the library or one of its functions can't be found, e.g. "libarchive.so.13: cannot
// open shared object file: No such file or directory".
std::expected<void, std::string> load_libarchive();

namespace detail {
// `load_libarchive` from this file instead of the build's; only tests call it, before anything
// else loads the library in their process.
std::expected<void, std::string> load_libarchive_from(const char* file);
}  // namespace detail

}  // namespace vokra_daxel::ondemand

// libarchive, loaded when the program first unpacks a tar.gz instead of at its start: with
// libxml2 and ICU behind it, its tree of libraries is a quarter of what the dynamic loader does
// before any command runs, and only an installation of content needs it.
//
// Each function the program calls is defined here with the declaration of <archive.h> (a
// different one does not compile) and hands its call to the library's own, found when the
// library is loaded: every one of them then, so that a library without one of them is refused
// with the loader's words instead of failing in the middle of an unpacking.

#include "installer/ondemand/libarchive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

// Every function, as (result, name, parameters, arguments).
#define VOKRA_DAXEL_LIBARCHIVE_FUNCTIONS(F)                                                      \
    F(struct archive*, archive_read_new, (void), ())                                             \
    F(struct archive*, archive_write_disk_new, (void), ())                                       \
    F(int, archive_read_support_format_tar, (struct archive * a), (a))                          \
    F(int, archive_read_open,                                                                    \
      (struct archive * a, void* data, archive_open_callback* open, archive_read_callback* read, \
       archive_close_callback* close),                                                           \
      (a, data, open, read, close))                                                              \
    F(int, archive_read_next_header, (struct archive * a, struct archive_entry** entry),        \
      (a, entry))                                                                                \
    F(int, archive_read_data_block,                                                              \
      (struct archive * a, const void** block, size_t* size, la_int64_t* offset),               \
      (a, block, size, offset))                                                                  \
    F(int, archive_read_free, (struct archive * a), (a))                                         \
    F(int, archive_write_disk_set_options, (struct archive * a, int flags), (a, flags))          \
    F(int, archive_write_header, (struct archive * a, struct archive_entry* entry), (a, entry)) \
    F(la_ssize_t, archive_write_data_block,                                                      \
      (struct archive * a, const void* block, size_t size, la_int64_t offset),                  \
      (a, block, size, offset))                                                                  \
    F(int, archive_write_finish_entry, (struct archive * a), (a))                                \
    F(int, archive_write_close, (struct archive * a), (a))                                       \
    F(int, archive_write_free, (struct archive * a), (a))                                        \
    F(const char*, archive_error_string, (struct archive * a), (a))                              \
    F(mode_t, archive_entry_filetype, (struct archive_entry * entry), (entry))                   \
    F(mode_t, archive_entry_perm, (struct archive_entry * entry), (entry))                       \
    F(la_int64_t, archive_entry_size, (struct archive_entry * entry), (entry))                   \
    F(const char*, archive_entry_pathname, (struct archive_entry * entry), (entry))              \
    F(const char*, archive_entry_hardlink, (struct archive_entry * entry), (entry))              \
    F(void, archive_entry_set_pathname, (struct archive_entry * entry, const char* path),        \
      (entry, path))                                                                             \
    F(void, archive_entry_set_hardlink, (struct archive_entry * entry, const char* path),        \
      (entry, path))                                                                             \
    F(void, archive_entry_set_perm, (struct archive_entry * entry, mode_t perm), (entry, perm))

namespace vokra_daxel::ondemand {

namespace {

// The library's functions, filled in once it is loaded.
struct Functions {
#define VOKRA_DAXEL_POINTER(result, name, parameters, arguments) decltype(&::name) name = nullptr;
    VOKRA_DAXEL_LIBARCHIVE_FUNCTIONS(VOKRA_DAXEL_POINTER)
#undef VOKRA_DAXEL_POINTER
};
Functions functions;

// What the loader says went wrong last.
std::string loader_words() {
    const char* words = ::dlerror();
    return words != nullptr ? words : "the library can't be loaded";
}

std::expected<void, std::string> load(const char* file) {
    void* const library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::unexpected(loader_words());
    Functions found;
#define VOKRA_DAXEL_FIND(result, name, parameters, arguments)                   \
    (void)::dlerror();                                                          \
    found.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
    if (found.name == nullptr) {                                                \
        std::string words = loader_words();                                     \
        ::dlclose(library);                                                     \
        return std::unexpected(std::move(words));                               \
    }
    VOKRA_DAXEL_LIBARCHIVE_FUNCTIONS(VOKRA_DAXEL_FIND)
#undef VOKRA_DAXEL_FIND
    functions = found;  // the library stays loaded for the rest of the process
    return {};
}

// The library loaded from the file the first time this is called, whatever file later calls name.
const std::expected<void, std::string>& load_once(const char* file) {
    static const std::expected<void, std::string> loaded = load(file);
    return loaded;
}

// The library's functions, loaded from the build's file unless something loaded them before.
// The program itself loads the library before it calls any of them; a test that makes archives
// with libarchive, linked into it, calls them without.
const Functions& loaded_functions() {
    (void)load_once(VOKRA_DAXEL_LIBARCHIVE_FILE);
    return functions;
}

}  // namespace

std::expected<void, std::string> detail::load_libarchive_from(const char* file) {
    return load_once(file);
}

std::expected<void, std::string> load_libarchive() {
    return load_once(VOKRA_DAXEL_LIBARCHIVE_FILE);
}

}  // namespace vokra_daxel::ondemand

// The functions of <archive.h>, each handing its call to the library's.
#define VOKRA_DAXEL_FORWARD(result, name, parameters, arguments)      \
    extern "C" result name parameters {                               \
        return vokra_daxel::ondemand::loaded_functions().name arguments; \
    }
VOKRA_DAXEL_LIBARCHIVE_FUNCTIONS(VOKRA_DAXEL_FORWARD)
#undef VOKRA_DAXEL_FORWARD

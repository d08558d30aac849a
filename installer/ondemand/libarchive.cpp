// libarchive, loaded when the program first unpacks a tar.gz instead of at its start: with
// libxml2 and ICU behind it, its tree of libraries is a quarter of what the dynamic loader does
// before any command runs, and only an installation of content needs it.
//
// Each function the program calls is defined here with the declaration of <archive.h> (a
// different one does not compile) and hands its call to the library's own. When the library
// can't be loaded, the two functions that make reader and writer give none, which the caller
// reports as any failure to make them.

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

static_assert(ARCHIVE_VERSION_NUMBER >= 3000000 && ARCHIVE_VERSION_NUMBER < 4000000,
              "libarchive 3 is libarchive.so.13");

namespace {

void* library() {
    static void* const handle = ::dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

void* find(const char* name) {
    void* const handle = library();
    return handle != nullptr ? ::dlsym(handle, name) : nullptr;
}

}  // namespace

// The function `name`, with these parameters, calling the library's with these arguments.
#define VOKRA_DAXEL_ON_DEMAND(result, name, parameters, arguments)               \
    extern "C" result name parameters {                                          \
        static const auto real = reinterpret_cast<decltype(&name)>(find(#name)); \
        return real arguments;                                                   \
    }

extern "C" struct archive* archive_read_new(void) {
    static const auto real =
        reinterpret_cast<decltype(&archive_read_new)>(find("archive_read_new"));
    return real != nullptr ? real() : nullptr;
}
extern "C" struct archive* archive_write_disk_new(void) {
    static const auto real =
        reinterpret_cast<decltype(&archive_write_disk_new)>(find("archive_write_disk_new"));
    return real != nullptr ? real() : nullptr;
}

VOKRA_DAXEL_ON_DEMAND(int, archive_read_support_format_tar, (struct archive * a), (a))
VOKRA_DAXEL_ON_DEMAND(int, archive_read_open,
                      (struct archive * a, void* data, archive_open_callback* open,
                       archive_read_callback* read, archive_close_callback* close),
                      (a, data, open, read, close))
VOKRA_DAXEL_ON_DEMAND(int, archive_read_next_header,
                      (struct archive * a, struct archive_entry** entry), (a, entry))
VOKRA_DAXEL_ON_DEMAND(int, archive_read_data_block,
                      (struct archive * a, const void** block, size_t* size, la_int64_t* offset),
                      (a, block, size, offset))
VOKRA_DAXEL_ON_DEMAND(int, archive_read_free, (struct archive * a), (a))
VOKRA_DAXEL_ON_DEMAND(int, archive_write_disk_set_options, (struct archive * a, int flags),
                      (a, flags))
VOKRA_DAXEL_ON_DEMAND(int, archive_write_header, (struct archive * a, struct archive_entry* entry),
                      (a, entry))
VOKRA_DAXEL_ON_DEMAND(la_ssize_t, archive_write_data_block,
                      (struct archive * a, const void* block, size_t size, la_int64_t offset),
                      (a, block, size, offset))
VOKRA_DAXEL_ON_DEMAND(int, archive_write_finish_entry, (struct archive * a), (a))
VOKRA_DAXEL_ON_DEMAND(int, archive_write_close, (struct archive * a), (a))
VOKRA_DAXEL_ON_DEMAND(int, archive_write_free, (struct archive * a), (a))
VOKRA_DAXEL_ON_DEMAND(const char*, archive_error_string, (struct archive * a), (a))
VOKRA_DAXEL_ON_DEMAND(mode_t, archive_entry_filetype, (struct archive_entry * entry), (entry))
VOKRA_DAXEL_ON_DEMAND(mode_t, archive_entry_perm, (struct archive_entry * entry), (entry))
VOKRA_DAXEL_ON_DEMAND(la_int64_t, archive_entry_size, (struct archive_entry * entry), (entry))
VOKRA_DAXEL_ON_DEMAND(const char*, archive_entry_pathname, (struct archive_entry * entry), (entry))
VOKRA_DAXEL_ON_DEMAND(const char*, archive_entry_hardlink, (struct archive_entry * entry), (entry))
VOKRA_DAXEL_ON_DEMAND(void, archive_entry_set_pathname,
                      (struct archive_entry * entry, const char* path), (entry, path))
VOKRA_DAXEL_ON_DEMAND(void, archive_entry_set_hardlink,
                      (struct archive_entry * entry, const char* path), (entry, path))
VOKRA_DAXEL_ON_DEMAND(void, archive_entry_set_perm, (struct archive_entry * entry, mode_t perm),
                      (entry, perm))

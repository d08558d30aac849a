/* A stand-in for libarchive that lacks most of its functions: it has only the two that make a
   reader and a writer, which an unpacking calls first. */

struct archive;

static char made;

struct archive* archive_read_new(void) { return (struct archive*)&made; }
struct archive* archive_write_disk_new(void) { return (struct archive*)&made; }

#ifndef EXTENSION_ZIP_ZIP_ARCHIVE_H_
#define EXTENSION_ZIP_ZIP_ARCHIVE_H_

#include <stddef.h>

#include "zorvane_export.h"

// Zip archives in the plain PKWARE format (stored or deflate entries, no
// ZIP64, no encryption). Results: 0 success, -1 failure.

#ifdef __cplusplus
extern "C" {
#endif

struct zip_t;

// level: 0 stores, 1..10 deflate, negative means 6; append != 0 adds to an
// existing archive. Null on failure.
ZORVANE_EXPORT struct zip_t* zip_open(const char* zipname, int level, int append);
// Writes the central directory and frees the handle; null does nothing.
ZORVANE_EXPORT void zip_close(struct zip_t* zip);

ZORVANE_EXPORT int zip_entry_open(struct zip_t* zip, const char* entryname);
// Null data or size 0 succeeds and adds nothing.
ZORVANE_EXPORT int zip_entry_write(struct zip_t* zip, const void* buf, size_t bufsize);
ZORVANE_EXPORT int zip_entry_fwrite(struct zip_t* zip, const char* filename);
ZORVANE_EXPORT int zip_entry_close(struct zip_t* zip);

// A new archive from whole files, each stored under its base name.
ZORVANE_EXPORT int zip_create(const char* zipname, const char* filenames[], size_t len);

// Extracts every entry under `dir` (not empty). Archives with absolute names, ".." parts
// or links are refused before anything is written. `on_extract` is called
// with each written path; a negative answer stops the run with -1.
ZORVANE_EXPORT int zip_extract(const char* zipname, const char* dir,
                int (*on_extract)(const char* filename, void* arg), void* arg);

#ifdef __cplusplus
}
#endif

#endif  // EXTENSION_ZIP_ZIP_ARCHIVE_H_

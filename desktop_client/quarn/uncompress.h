#ifndef QUARN_UNCOMPRESS_H_
#define QUARN_UNCOMPRESS_H_

#include <QString>

// Unpacks the zip `archive` into `folder`. An archive with an entry that
// would land outside `folder` (absolute name, "..", drive or backslash
// tricks) is refused whole, before anything is written. True when every
// entry was written.
bool UncompressFolder(const QString& archive, const QString& folder);

#endif  // QUARN_UNCOMPRESS_H_

#ifndef QUARN_FILE_CIPHER_H_
#define QUARN_FILE_CIPHER_H_

#include <QByteArray>

class QFile;

// Small secrets kept on disk (the remembered password). The bytes are sealed
// with AES-256-GCM under a random key of the current user, kept beside the
// file as "<file>.key"; both files are created with mode 0600 and replaced
// atomically. A damaged, foreign or tampered file opens to nothing.
// Callable from any thread; the file is not opened by the caller.

// Seals `data` into `file`. False when nothing could be written.
[[nodiscard]] bool file_cipher(const QByteArray& data, QFile* file);

// The bytes sealed in `file`, or empty when it is missing or fails to open.
QByteArray data_inv_cipher_file(QFile* file);

// Removes the sealed file (its key stays for the next secret). True when no
// sealed file is left.
bool remove_cipher_file(QFile* file);

#endif  // QUARN_FILE_CIPHER_H_

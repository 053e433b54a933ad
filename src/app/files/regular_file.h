#pragma once

#include <QString>
#include <sys/types.h>

// A file opened for reading only if it is a regular one. A named pipe
// opened the usual way blocks until a writer comes, and a device may never
// end, so the type is looked at before the file is opened and again on what
// was opened (opened without waiting), in case the name was swapped in
// between. Closes the file it holds unless it was released.
class RegularFile {
 public:
  static RegularFile open(const QString& path);

  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  bool is_open() const { return fd_ >= 0; }
  // Why it is not open, in Polish: "to nie jest zwykły plik, lecz potok
  // nazwany", or the system's word on the failed open. Empty when open.
  const QString& failure() const { return failure_; }
  // What stands at `path` when it is no regular file ("folder", "potok
  // nazwany"); empty when it is one.
  const QString& special_kind() const { return special_kind_; }
  // The descriptor, now the caller's to close.
  int release();

 private:
  RegularFile() = default;

  int fd_ = -1;
  QString failure_;
  QString special_kind_;
};

// What a file of `mode` is, for a message ("potok nazwany", "urządzenie");
// empty for a regular file.
QString special_file_kind(mode_t mode);

// "to nie jest zwykły plik, lecz <kind>".
QString not_a_regular_file(const QString& kind);

// The tests' view of a written workbook: a fresh folder, and the workbook's
// parts inflated.
#pragma once

#include <stdlib.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>

namespace xlsxtest {

namespace fs = std::filesystem;

/// A workbook's parts by name, inflated.
using TParts = std::map<std::string, std::string>;

/// A fresh folder in /tmp, removed with its owner.
struct TFolder {
  TFolder() {
    char pattern[] = "/tmp/rendition-write-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TFolder() { fs::remove_all(path); }
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;
  fs::path path;
};

/// Each part of the workbook `path`, inflated; none when it is no zip.
inline TParts Parts(const std::string& path) {
  TParts parts;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, nullptr);
  if (archive == nullptr) return parts;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_file_t* part = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    std::string& text = parts[zip_get_name(archive, static_cast<zip_uint64_t>(i), 0)];
    char piece[4096];
    for (zip_int64_t n; (n = zip_fread(part, piece, sizeof piece)) > 0;)
      text.append(piece, static_cast<std::size_t>(n));
    zip_fclose(part);
  }
  zip_discard(archive);
  return parts;
}

}  // namespace xlsxtest

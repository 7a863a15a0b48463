#include "calc/Rendition.h"

#include <unistd.h>

#include "calc/RenditionFolder.h"

namespace calc {

std::string WriteRendition(const excels::TSheet& sheet, const std::string& fileName,
                           const std::string& snap) {
  const std::string folder = RenditionFolder(snap);
  RemoveOldRenditions(folder);
  const std::string path = NewRenditionFile(folder);
  CheckFreshRendition(path);  // else nothing at `path` is surely ours to remove
  try {
    WriteXlsx(sheet, fileName, path, folder);
    return SealRendition(path);
  } catch (...) {
    ::unlink(path.c_str());  // no half-written rendition is left behind
    throw;
  }
}

}  // namespace calc

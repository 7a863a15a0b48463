#include "WrittenXlsx.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Errors.h"

namespace calc {
namespace {

constexpr std::size_t kPiece = std::size_t{64} * 1024;  // read and inflated at a time
constexpr std::size_t kEnds = 512;                      // bytes kept of a part's start and end

// A part's first and last bytes.
struct TEnds {
  std::string head, tail;

  void Add(const char* bytes, std::size_t count) {
    const std::string_view piece(bytes, count);
    head.append(piece.substr(0, kEnds - std::min(kEnds, head.size())));
    tail.append(piece.substr(piece.size() - std::min(piece.size(), kEnds)));
    if (tail.size() > kEnds) tail.erase(0, tail.size() - kEnds);
  }
};

using TArchive = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using TPart = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

// Reads part `index` to its end, piece by piece: libzip checks that it
// inflates to the size and checksum its entry gives. Nothing when it does
// not.
std::optional<TEnds> ReadPart(zip_t* archive, zip_uint64_t index) {
  const TPart part(zip_fopen_index(archive, index, 0), zip_fclose);
  if (!part) return std::nullopt;
  std::array<char, kPiece> piece;
  TEnds ends;
  for (;;) {
    const zip_int64_t n = zip_fread(part.get(), piece.data(), piece.size());
    if (n < 0) return std::nullopt;
    if (n == 0) return ends;
    ends.Add(piece.data(), static_cast<std::size_t>(n));
  }
}

bool IsXml(std::string_view name) { return name.ends_with(".xml") || name.ends_with(".rels"); }

// Whether the XML text ends with the end tag of its root element (the
// first element after the declaration).
bool EndsWithRootEndTag(const TEnds& text) {
  const std::string_view head = text.head;
  std::size_t at = head.find('<');
  while (at != std::string_view::npos && at + 1 < head.size() &&
         (head[at + 1] == '?' || head[at + 1] == '!'))
    at = head.find('<', at + 1);
  if (at == std::string_view::npos) return false;
  const std::size_t nameEnd = head.find_first_of(" \t\r\n/>", at + 1);
  if (nameEnd == std::string_view::npos) return false;
  std::string_view tail = text.tail;
  while (!tail.empty() && std::string_view(" \t\r\n").find(tail.back()) != std::string_view::npos)
    tail.remove_suffix(1);
  return tail.ends_with("</" + std::string(head.substr(at + 1, nameEnd - at - 1)) + ">");
}

}  // namespace

void CheckWrittenXlsx(const std::string& path) {
  const auto incomplete = [&](const std::string& what) {
    return platform::EWriteError("Cannot write file " + path + ": " + what + " is incomplete");
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    throw platform::EWriteError("Cannot write file " + path + ": " + std::strerror(errno));
  // The archive owns the descriptor once opened.
  const TArchive archive(zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, nullptr), zip_discard);
  if (!archive) {
    ::close(fd);
    throw incomplete("the workbook");
  }
  const zip_int64_t parts = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < parts; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* const name = zip_get_name(archive.get(), index, 0);
    if (name == nullptr) throw incomplete("the workbook");
    const std::optional<TEnds> text = ReadPart(archive.get(), index);
    if (!text || (IsXml(name) && !EndsWithRootEndTag(*text))) throw incomplete(name);
  }
}

}  // namespace calc

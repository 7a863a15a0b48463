#include "WrittenXlsx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "platform/Errors.h"

namespace calc {
namespace {

// The zip records read, and their fixed sizes.
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kEndOfDirectorySize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;

constexpr std::size_t kPiece = std::size_t{64} * 1024;  // read and inflated at a time
constexpr std::size_t kEnds = 512;         // bytes kept of a part's start and end

// A part (or the zip directory) that is not whole.
struct TIncomplete {};

std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Le32(const unsigned char* p) {
  return Le16(p) | static_cast<std::uint32_t>(Le16(p + 2)) << 16;
}

struct TFile {
  int fd;
  std::uint64_t size;

  // `count` bytes at `at`, which must lie within the file.
  std::vector<unsigned char> Read(std::uint64_t at, std::size_t count) const {
    if (count > size || at > size - count) throw TIncomplete();
    std::vector<unsigned char> bytes(count);
    for (std::size_t done = 0; done < count;) {
      const ssize_t n = ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw TIncomplete();
      done += static_cast<std::size_t>(n);
    }
    return bytes;
  }
};

struct TEntry {
  std::string name;
  std::uint16_t method;
  std::uint32_t crc, compressedSize, size, localHeader;
};

// The entries of the zip directory.
std::vector<TEntry> Directory(const TFile& file) {
  if (file.size < kEndOfDirectorySize) throw TIncomplete();
  const std::size_t tailSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(file.size, kEndOfDirectorySize + kMaxCommentSize));
  const std::vector<unsigned char> tail = file.Read(file.size - tailSize, tailSize);
  std::size_t at = tailSize - kEndOfDirectorySize;
  while (Le32(&tail[at]) != kEndOfDirectory) {
    if (at-- == 0) throw TIncomplete();
  }
  const unsigned char* end = &tail[at];
  const std::vector<unsigned char> directory = file.Read(Le32(end + 16), Le32(end + 12));
  std::vector<TEntry> entries;
  std::size_t pos = 0;
  for (std::uint16_t i = Le16(end + 10); i > 0; --i) {
    if (directory.size() - pos < kDirectoryEntrySize) throw TIncomplete();
    const unsigned char* e = &directory[pos];
    const std::size_t nameSize = Le16(e + 28);
    const std::size_t entrySize = kDirectoryEntrySize + nameSize + Le16(e + 30) + Le16(e + 32);
    if (Le32(e) != kDirectoryEntry || directory.size() - pos < entrySize) throw TIncomplete();
    entries.push_back({std::string(reinterpret_cast<const char*>(e + kDirectoryEntrySize), nameSize),
                       Le16(e + 10), Le32(e + 16), Le32(e + 20), Le32(e + 24), Le32(e + 42)});
    pos += entrySize;
  }
  return entries;
}

// A part's first and last bytes.
struct TEnds {
  std::string head, tail;

  void Add(const unsigned char* bytes, std::size_t count) {
    const std::string_view piece(reinterpret_cast<const char*>(bytes), count);
    head.append(piece.substr(0, kEnds - std::min(kEnds, head.size())));
    tail.append(piece.substr(piece.size() - std::min(piece.size(), kEnds)));
    if (tail.size() > kEnds) tail.erase(0, tail.size() - kEnds);
  }
};

class TInflater {
 public:
  TInflater() {
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~TInflater() { inflateEnd(&stream_); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;
  z_stream& Stream() { return stream_; }

 private:
  z_stream stream_{};
};

// Inflates the part of `entry` piece by piece: its size and checksum must
// be those of the entry.
TEnds Inflate(const TFile& file, const TEntry& entry) {
  const std::vector<unsigned char> local = file.Read(entry.localHeader, kLocalHeaderSize);
  if (Le32(local.data()) != kLocalHeader || entry.method != Z_DEFLATED) throw TIncomplete();
  std::uint64_t at = std::uint64_t{entry.localHeader} + kLocalHeaderSize + Le16(&local[26]) +
                     Le16(&local[28]);
  std::uint32_t left = entry.compressedSize;
  TInflater inflater;
  z_stream& stream = inflater.Stream();
  std::vector<unsigned char> in;
  std::array<unsigned char, kPiece> out;
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t size = 0;
  TEnds ends;
  for (int result = Z_OK; result != Z_STREAM_END;) {
    if (stream.avail_in == 0) {
      if (left == 0) throw TIncomplete();
      in = file.Read(at, std::min<std::size_t>(left, kPiece));
      at += in.size();
      left -= static_cast<std::uint32_t>(in.size());
      stream.next_in = in.data();
      stream.avail_in = static_cast<uInt>(in.size());
    }
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) throw TIncomplete();
    const std::size_t produced = out.size() - stream.avail_out;
    crc = crc32(crc, out.data(), static_cast<uInt>(produced));
    size += produced;
    ends.Add(out.data(), produced);
  }
  if (size != entry.size || crc != entry.crc) throw TIncomplete();
  return ends;
}

bool IsXml(std::string_view name) { return name.ends_with(".xml") || name.ends_with(".rels"); }

// Whether the XML text ends with the end tag of its root element (the
// first element after the declaration).
bool EndsWithRootEndTag(const TEnds& text) {
  const std::string_view head = text.head;
  std::size_t at = head.find('<');
  while (at != std::string_view::npos && at + 1 < head.size() && (head[at + 1] == '?' || head[at + 1] == '!'))
    at = head.find('<', at + 1);
  if (at == std::string_view::npos) return false;
  const std::size_t nameEnd = head.find_first_of(" \t\r\n/>", at + 1);
  if (nameEnd == std::string_view::npos) return false;
  std::string_view tail = text.tail;
  while (!tail.empty() && std::string_view(" \t\r\n").find(tail.back()) != std::string_view::npos)
    tail.remove_suffix(1);
  return tail.ends_with("</" + std::string(head.substr(at + 1, nameEnd - at - 1)) + ">");
}

struct TDescriptor {
  int fd;
  ~TDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void CheckWrittenXlsx(const std::string& path) {
  const auto incomplete = [&](const std::string& what) {
    return platform::EWriteError("Cannot write file " + path + ": " + what + " is incomplete");
  };
  const TDescriptor descriptor{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  struct stat st {};
  if (descriptor.fd < 0 || ::fstat(descriptor.fd, &st) != 0)
    throw platform::EWriteError("Cannot write file " + path + ": " + std::strerror(errno));
  const TFile file{descriptor.fd, static_cast<std::uint64_t>(st.st_size)};
  std::vector<TEntry> entries;
  try {
    entries = Directory(file);
  } catch (const TIncomplete&) {
    throw incomplete("the workbook");
  }
  for (const TEntry& entry : entries) {
    try {
      const TEnds text = Inflate(file, entry);
      if (IsXml(entry.name) && !EndsWithRootEndTag(text)) throw TIncomplete();
    } catch (const TIncomplete&) {
      throw incomplete(entry.name);
    }
  }
}

}  // namespace calc

#include "excels/XlsReader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "ForeignFormat.h"
#include "LookRecords.h"
#include "excels/RecordFormat.h"
#include "platform/Errors.h"
#include "platform/FileBytes.h"
#include "platform/LargeBuffer.h"

namespace excels {

namespace {

// Gives `cell` the look `style` (all but its XF index).
void SetStyle(TCell& cell, const TCellStyle& style) {
  cell.format = style.format;
  cell.alignment = style.alignment;
  cell.font = style.font;
  cell.borders = style.borders;
  cell.shaded = style.shaded;
  cell.locked = style.locked;
  cell.hidden = style.hidden;
}

using record::DecodeWord;
using record::kRecordHeaderSize;

std::string Hex(std::uint16_t value) {
  char text[7];
  std::snprintf(text, sizeof text, "0x%04X", unsigned{value});
  return text;
}

// The least body length a record of `kind` needs for what it holds (for
// texts: once their length byte is there).
std::size_t LeastLength(const record::TRecordKind& kind, const std::uint8_t* body,
                        std::size_t length) {
  if (!kind.endsInText || length < kind.shortestBody) return kind.shortestBody;
  return kind.shortestBody + body[kind.shortestBody - 1];
}

// The kinds of the ids below 64, where every kind but BOF lies: one look-up
// a record instead of a search.
constexpr std::size_t kLowIds = 64;
constexpr std::array<const record::TRecordKind*, kLowIds> kLowKinds = [] {
  std::array<const record::TRecordKind*, kLowIds> kinds{};
  for (const record::TRecordKind& kind : record::kRecordKinds) {
    if (kind.id < kLowIds) kinds[kind.id] = &kind;
  }
  return kinds;
}();

const record::TRecordKind* KindOf(std::uint16_t id) {
  return id < kLowIds ? kLowKinds[id] : record::RecordKindOf(id);
}

// Block by block: each read fills what the buffer has free after the
// bytes of the record cut at the block's end, which move to its front.
constexpr std::size_t kBlockSize = std::size_t{128} << 10;
constexpr std::size_t kLongestRecord = kRecordHeaderSize + 0xFFFF;

// Where a walk's bytes come from: a window of whole bytes, moved on as the
// walk uses them.
class TSource {
 public:
  virtual ~TSource() = default;
  // The bytes not yet used, from the byte at offset Used().
  const std::uint8_t* begin() const { return begin_; }
  const std::uint8_t* end() const { return end_; }
  std::size_t Used() const { return used_; }
  // Marks the bytes up to `at` used.
  void UseUpTo(const std::uint8_t* at) {
    used_ += static_cast<std::size_t>(at - begin_);
    begin_ = at;
  }
  // Reads more bytes after end(): false when there are none.
  virtual bool More() = 0;
  // Up to `count` bytes of the file at `offset`, for naming its format.
  virtual std::string ReadAt(std::size_t offset, std::size_t count) = 0;

 protected:
  const std::uint8_t* begin_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::size_t used_ = 0;
};

class TMemorySource final : public TSource {
 public:
  explicit TMemorySource(std::string_view bytes) : bytes_(bytes) {
    begin_ = reinterpret_cast<const std::uint8_t*>(bytes.data());
    end_ = begin_ + bytes.size();
  }
  bool More() override { return false; }
  std::string ReadAt(std::size_t offset, std::size_t count) override {
    return offset < bytes_.size() ? std::string(bytes_.substr(offset, count)) : std::string();
  }

 private:
  std::string_view bytes_;
};

// A file read through the caller's TReadFileAt, block by block from its
// start.
class TReadAtSource final : public TSource {
 public:
  TReadAtSource(const TReadFileAt& readAt, std::size_t fileSize)
      : readAt_(readAt),
        left_(BytesToInspect(fileSize)),
        buffer_(new std::uint8_t[kBlockSize + kLongestRecord]) {
    begin_ = end_ = buffer_.get();
  }

  bool More() override {
    const auto kept = static_cast<std::size_t>(end_ - begin_);
    std::memmove(buffer_.get(), begin_, kept);
    begin_ = buffer_.get();
    end_ = begin_ + kept;
    const std::size_t room = std::min(kBlockSize + kLongestRecord - kept, left_);
    // A file cut shorter meanwhile gives what is left.
    const std::size_t got =
        room == 0 ? 0 : readAt_(next_, reinterpret_cast<char*>(buffer_.get()) + kept, room);
    end_ += got;
    next_ += got;
    left_ = got < room ? 0 : left_ - got;
    return got > 0;
  }

  std::string ReadAt(std::size_t offset, std::size_t count) override {
    std::string bytes(count, '\0');
    bytes.resize(readAt_(offset, bytes.data(), count));
    return bytes;
  }

 private:
  const TReadFileAt& readAt_;
  std::size_t next_ = 0;  // the offset of the next byte to read
  std::size_t left_;      // bytes still to be read
  std::unique_ptr<std::uint8_t[]> buffer_;
};

// Walks the records of one sheet as its source gives them, handing them
// to the visitor, until the EOF record or the first problem. `Visitor` is
// the visitor's type, so that calls to a final one are direct.
template <typename Visitor>
class TRecordWalker {
 public:
  TRecordWalker(TSource& source, Visitor& visitor, TSheetSummary& summary)
      : source_(source),
        visitor_(visitor),
        summary_(summary),
        wantsCells_(visitor.WantsCells()),
        look_(visitor.Look()) {}

  // `fileSize`: the file's size when it was opened.
  void Walk(std::size_t fileSize) {
    source_.More();
    const std::string_view head(reinterpret_cast<const char*>(source_.begin()),
                                static_cast<std::size_t>(source_.end() - source_.begin()));
    summary_.fileSize = fileSize;
    if (head.empty()) return Fail(0, "the file is empty");
    const TReadAt readAt = [&](std::size_t offset, std::size_t count) {
      return source_.ReadAt(offset, count);
    };
    if (std::string foreign = ForeignFormat(head, readAt); !foreign.empty()) {
      Fail(0, std::move(foreign));
      summary_.state = TSheetState::kForeign;
      return;
    }
    if (fileSize > kMaxFileSize) {
      return Fail(0, "the file is too large (" + std::to_string(fileSize) + " bytes; at most " +
                         std::to_string(kMaxFileSize) + ")");
    }
    do {
      if (WalkWindow()) return Finish();
    } while (source_.More());
    End();
  }

 private:
  // Walks the whole records of the source's window: true when the walk is
  // over (the EOF record or a problem).
  bool WalkWindow() {
    const std::uint8_t* at = source_.begin();
    const std::uint8_t* const end = source_.end();
    // The cells of this library's files, counted here when no visitor
    // takes them: the loop then writes no memory and keeps to registers.
    static_assert(record::kInteger + 1 == record::kNumber && record::kNumber + 1 == record::kLabel);
    std::size_t plain[3] = {};  // INTEGER, NUMBER, LABEL
    std::size_t records = records_;
    const bool counting = !wantsCells_;
    bool over = false;
    while (static_cast<std::size_t>(end - at) >= kRecordHeaderSize) {
      const std::uint16_t id = DecodeWord(at);
      const std::size_t length = DecodeWord(at + 2);
      if (static_cast<std::size_t>(end - at) - kRecordHeaderSize < length) break;  // not all here
      const std::uint8_t* const body = at + kRecordHeaderSize;
      const unsigned plainKind = id - record::kInteger;
      if (counting && plainKind < 3 && records != 0 && !pendingText_ && !lookState_.ixfe &&
          length >= LeastLength(*kLowKinds[id], body, length)) [[likely]] {
        ++plain[plainKind];
      } else {
        const std::size_t pos = source_.Used() + static_cast<std::size_t>(at - source_.begin());
        over = !Record(id, pos, body, length);
        if (over) break;
      }
      at = body + length;
      ++records;
      if (id == record::kEof) {
        summary_.state = TSheetState::kComplete;
        over = true;
        break;
      }
    }
    records_ = records;
    summary_.cellsOfKind[static_cast<std::size_t>(TCellKind::kInteger)] += plain[0];
    summary_.cellsOfKind[static_cast<std::size_t>(TCellKind::kNumber)] += plain[1];
    summary_.cellsOfKind[static_cast<std::size_t>(TCellKind::kText)] += plain[2];
    source_.UseUpTo(at);
    return over;
  }

  // Takes the record at `pos`: false on a problem.
  bool Record(std::uint16_t id, std::size_t pos, const std::uint8_t* body, std::size_t length) {
    if (pos == 0 && !WorksheetBof(id, body, length)) return false;
    const record::TRecordKind* const kind = KindOf(id);
    if (lookState_.ixfe && !IsCellRecord(id)) [[unlikely]] {
      lookState_.ixfe.reset();  // an IXFE record must come right before its cell
      ++summary_.malformedRecords[record::kIxfe];
    }
    if (kind == nullptr) [[unlikely]] {
      if (pendingText_) return NoString(pos, id);
      if (IsLookRecord(id)) return Look(id, body, length);
      return Skip(id);
    }
    if (length < LeastLength(*kind, body, length)) [[unlikely]] {
      TooShort(*kind, pos, body, length);
      return false;
    }
    if (pendingText_ && id != record::kString) return NoString(pos, id);
    switch (id) {
      case record::kNumber:
        return Cell(body, TCellKind::kNumber, false,
                    record::DecodeDouble(body + record::kCellHeaderSize));
      case record::kInteger:
        return Cell(body, TCellKind::kInteger, false, DecodeWord(body + record::kCellHeaderSize));
      case record::kLabel:
        return Cell(body, TCellKind::kText, false, 0,
                    record::DecodeText(body + record::kCellHeaderSize));
      case record::kBlank: return Cell(body, TCellKind::kBlank, false, 0);
      case record::kBoolErr: return BoolErr(body);
      case record::kFormula: return Formula(pos, body);
      case record::kString: return String(body);
      case record::kColWidth: {
        const record::TColWidthBody range = record::DecodeColWidth(body);
        visitor_.ColWidth({range.firstColumn, range.lastColumn, range.width});
        return true;
      }
      case record::kFormat: visitor_.Format(record::DecodeText(body)); return true;
      case record::kDate1904: return DateSystem(body);
      case record::kCodePage: return CodePage(body);
      case record::kFilePass: return Encrypted(pos);
      default: return true;  // BOF, DIMENSIONS, EOF
    }
  }

  static bool IsCellRecord(std::uint16_t id) {
    return id == record::kNumber || id == record::kInteger || id == record::kLabel ||
           id == record::kBlank || id == record::kBoolErr || id == record::kFormula;
  }

  // A record of the look: into the visitor's look, or counted as not used.
  bool Look(std::uint16_t id, const std::uint8_t* body, std::size_t length) {
    if (!ReadLookRecord(id, body, length, lookState_, look_)) ++summary_.malformedRecords[id];
    return true;
  }

  // A cell of `kind` whose body starts with the cell header at `body`; `xf`
  // the index of the IXFE record before it.
  [[gnu::always_inline]] bool Cell(const std::uint8_t* body, TCellKind kind, bool formula,
                                   double value, std::string_view text = {},
                                   std::string_view tokens = {},
                                   std::optional<std::uint16_t> xf = std::nullopt) {
    if (!xf && lookState_.ixfe) [[unlikely]]
      xf = std::exchange(lookState_.ixfe, std::nullopt);
    const auto index = static_cast<std::size_t>(kind);
    ++summary_.cellsOfKind[index];
    if (formula) ++summary_.formulasOfKind[index];
    if (!wantsCells_) return true;
    const record::TCellHeader header = record::DecodeCellHeader(body);
    const TCellStyle style = CellStyleOf(body + 4);
    TCell cell;
    cell.row = header.row;
    cell.column = header.column;
    cell.kind = kind;
    cell.formula = formula;
    cell.xf = xf && header.xf == record::kXfInIxfe ? *xf : header.xf;
    SetStyle(cell, style);
    cell.value = value;
    cell.text = text;
    cell.tokens = tokens;
    visitor_.Cell(cell);
    return true;
  }

  // A boolean's byte: any but 0 is TRUE, as spreadsheet programs show it.
  static double Truth(std::uint8_t byte) { return byte != 0 ? 1 : 0; }

  // BOOLERR: cell header, value (byte), is an error (byte)
  bool BoolErr(const std::uint8_t* body) {
    const std::uint8_t* const value = body + record::kCellHeaderSize;
    if (value[1] != 0) return Cell(body, TCellKind::kError, false, value[0]);
    return Cell(body, TCellKind::kBoolean, false, Truth(value[0]));
  }

  // FORMULA: cell header, cached result (8 bytes), flags (byte), tokens
  bool Formula(std::size_t pos, const std::uint8_t* body) {
    const std::uint8_t* const result = body + record::kCellHeaderSize;
    const std::string_view tokens = record::DecodeText(body + record::kFormulaBodySize - 1);
    switch (record::DecodeFormulaResult(result)) {
      case record::TFormulaResult::kNumber:
        return Cell(body, TCellKind::kNumber, true, record::DecodeDouble(result), {}, tokens);
      case record::TFormulaResult::kBoolean:
        return Cell(body, TCellKind::kBoolean, true, Truth(result[2]), {}, tokens);
      case record::TFormulaResult::kError:
        return Cell(body, TCellKind::kError, true, result[2], {}, tokens);
      case record::TFormulaResult::kEmptyText:
        return Cell(body, TCellKind::kText, true, 0, {}, tokens);
      case record::TFormulaResult::kText: break;
    }
    // The text is in the STRING record that must follow.
    pendingText_ = true;
    pendingPos_ = pos;
    pendingXf_ = std::exchange(lookState_.ixfe, std::nullopt);
    std::memcpy(pendingHeader_, body, record::kCellHeaderSize);
    pendingTokenCount_ = tokens.size();
    std::memcpy(pendingTokens_, tokens.data(), tokens.size());
    return true;
  }

  // STRING: text (length byte, bytes)
  bool String(const std::uint8_t* body) {
    if (!pendingText_) return Skip(record::kString);
    pendingText_ = false;
    return Cell(pendingHeader_, TCellKind::kText, true, 0, record::DecodeText(body),
                {reinterpret_cast<const char*>(pendingTokens_), pendingTokenCount_}, pendingXf_);
  }

  // 1904: 1 for the 1904 date system (word)
  bool DateSystem(const std::uint8_t* body) {
    summary_.date1904 = DecodeWord(body) != 0;
    visitor_.DateSystem(summary_.date1904);
    return true;
  }

  // CODEPAGE: code page (word)
  bool CodePage(const std::uint8_t* body) {
    const unsigned codePage = record::CodePageOf(DecodeWord(body));
    summary_.codePage = codePage;
    visitor_.CodePage(codePage);
    return true;
  }

  // FILEPASS: what follows is encrypted.
  bool Encrypted(std::size_t pos) {
    Fail(pos, "the file is encrypted (the FILEPASS record at byte " + std::to_string(pos) +
                  "), which this reader does not read");
    summary_.state = TSheetState::kForeign;
    summary_.encrypted = true;
    return false;
  }

  bool Skip(std::uint16_t id) {
    ++summary_.skippedRecords[id];
    return true;
  }

  // The first record must be a worksheet's BOF record.
  bool WorksheetBof(std::uint16_t id, const std::uint8_t* body, std::size_t length) {
    if (id != record::kBof && id != record::kBiff2Bof) {
      Fail(0, "the file does not start with a BOF record (the record at byte 0 has id " + Hex(id) +
                  ")");
      return false;
    }
    const record::TRecordKind& kind = *KindOf(id);
    if (length < kind.shortestBody) {
      TooShort(kind, 0, body, length);
      return false;
    }
    const std::uint16_t type = DecodeWord(body + 2);
    if (type != record::kWorksheet) {
      Fail(0, "the BOF record at byte 0 is not a worksheet's (type " + Hex(type) + ")");
      return false;
    }
    return true;
  }

  [[gnu::cold, gnu::noinline]] void TooShort(const record::TRecordKind& kind, std::size_t pos,
                                             const std::uint8_t* body, std::size_t length) {
    Fail(pos, "the " + std::string(kind.name) + " record at byte " + std::to_string(pos) +
                  " is too short: its body has " + std::to_string(length) + " bytes, it needs " +
                  std::to_string(LeastLength(kind, body, length)));
  }

  [[gnu::cold, gnu::noinline]] bool NoString(std::size_t pos, std::uint16_t id) {
    Fail(pos, "the FORMULA record at byte " + std::to_string(pendingPos_) +
                  " has a text result but no STRING record after it (the record at byte " +
                  std::to_string(pos) + " has id " + Hex(id) + ")");
    return false;
  }

  void Fail(std::size_t pos, std::string problem) {
    summary_.state = TSheetState::kDamaged;
    summary_.problem = std::move(problem);
    summary_.problemOffset = pos;
  }

  // After the EOF record or a problem.
  void Finish() {
    summary_.records = records_;
    summary_.wholeLength = source_.Used();
  }

  // At the end of the bytes, without an EOF record.
  void End() {
    Finish();
    if (lookState_.ixfe) ++summary_.malformedRecords[record::kIxfe];
    const std::size_t pos = source_.Used();
    const auto left = static_cast<std::size_t>(source_.end() - source_.begin());
    summary_.fileSize = pos + left;
    if (pendingText_) summary_.textlessFormula = pendingPos_;
    if (left > 0) {
      summary_.tail.assign(reinterpret_cast<const char*>(source_.begin()), left);
      Fail(pos, "the record at byte " + std::to_string(pos) + " runs past the end of the file (" +
                    std::to_string(left) + (left == 1 ? " byte left)" : " bytes left)"));
    } else {
      summary_.state = TSheetState::kUnterminated;
      summary_.problem = "the file ends at byte " + std::to_string(pos) + " without an EOF record";
      summary_.problemOffset = pos;
    }
  }

  TSource& source_;
  Visitor& visitor_;
  TSheetSummary& summary_;
  const bool wantsCells_;
  TSheetLook* const look_;
  TLookState lookState_;
  std::size_t records_ = 0;
  // A FORMULA record with a text result, waiting for its STRING record.
  bool pendingText_ = false;
  std::size_t pendingPos_ = 0;
  std::optional<std::uint16_t> pendingXf_;
  std::uint8_t pendingHeader_[record::kCellHeaderSize] = {};
  std::size_t pendingTokenCount_ = 0;
  std::uint8_t pendingTokens_[record::kMaxTextLength] = {};
};

}  // namespace

// ---- The cells of a sheet ----

// Each cell is kept as its kind byte (kind, formula flag in bit 3, a wide
// XF index in bit 4), row - 1 and column - 1 (words), its three attribute
// bytes as the file's cell header holds them (the XF index's low 6 bits),
// the XF index (word) when it is wider, then its value: a double, a word (integers), a byte
// (booleans, errors), a text (length byte, bytes), or nothing (blanks); a formula's then its tokens
// (length byte, bytes). No more than the bytes of its record, so a sheet takes about the cells'
// part of its file. Cells and texts sit in chunks that never move, found by 32-bit offsets.
struct TCells::TStore {
  static constexpr std::size_t kChunkShift = 21;  // a huge page where there are some
  static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkShift;
  static constexpr std::size_t kLongestEntry = 10 + 2 * (1 + record::kMaxTextLength);
  static constexpr std::size_t kOffsetsShift = 16;

  std::vector<std::shared_ptr<void>> chunks;
  std::size_t used = kChunkSize;  // in the last chunk
  std::vector<std::unique_ptr<std::uint32_t[]>> offsets;

  // Room for `size` bytes; their offset.
  std::uint32_t Place(std::size_t size, std::uint8_t*& out) {
    if (kChunkSize - used < size) {
      chunks.push_back(platform::AllocateLarge(kChunkSize));
      used = 0;
    }
    out = static_cast<std::uint8_t*>(chunks.back().get()) + used;
    const auto offset = static_cast<std::uint32_t>(((chunks.size() - 1) << kChunkShift) + used);
    used += size;
    return offset;
  }
  const std::uint8_t* At(std::uint32_t offset) const {
    return static_cast<const std::uint8_t*>(chunks[offset >> kChunkShift].get()) +
           (offset & (kChunkSize - 1));
  }
  void AddCell(std::size_t index, std::uint32_t offset) {
    const std::size_t mask = (std::size_t{1} << kOffsetsShift) - 1;
    if ((index & mask) == 0) {
      offsets.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(mask + 1));
    }
    offsets.back()[index & mask] = offset;
  }
  std::uint32_t OffsetOf(std::size_t index) const {
    return offsets[index >> kOffsetsShift][index & ((std::size_t{1} << kOffsetsShift) - 1)];
  }
};

namespace {

constexpr unsigned kFormulaBit = 8;  // of a kept cell's kind byte
constexpr unsigned kWideXfBit = 16;

// A cell's three attribute bytes, its XF index's low 6 bits.
std::uint8_t* EncodeAttributes(std::uint8_t* out, const TCell& cell) {
  using namespace record;
  out = EncodeByte(
      out, static_cast<std::uint8_t>((cell.xf & kAttrXfMask) | (cell.locked ? kAttrLocked : 0) |
                                     (cell.hidden ? kAttrHidden : 0)));
  out = EncodeByte(out, static_cast<std::uint8_t>((cell.format & kAttrFormatMask) |
                                                  cell.font << kAttrFontShift));
  return EncodeByte(out, static_cast<std::uint8_t>((cell.alignment & kAttrAlignMask) |
                                                   (cell.borders & 0x0F) << kAttrBorderShift |
                                                   (cell.shaded ? kAttrShaded : 0)));
}

void DecodeAttributes(const std::uint8_t* in, TCell& cell) {
  const TCellStyle style = CellStyleOf(in);
  cell.xf = in[0] & record::kAttrXfMask;
  SetStyle(cell, style);
}

}  // namespace

// Builds a TSheet from a walk, copying what it is handed.
class TSheetBuilder final : public TSheetVisitor {
 public:
  TSheetBuilder() : store_(std::make_shared<TCells::TStore>()) {}

  void Cell(const TCell& cell) override {
    std::size_t valueSize = 0;
    switch (cell.kind) {
      case TCellKind::kText: valueSize = 1 + cell.text.size(); break;
      case TCellKind::kInteger: valueSize = 2; break;
      case TCellKind::kNumber: valueSize = 8; break;
      case TCellKind::kBlank: break;
      case TCellKind::kBoolean:
      case TCellKind::kError: valueSize = 1; break;
    }
    if (cell.formula) valueSize += 1 + cell.tokens.size();
    const bool wideXf = cell.xf > record::kAttrXfMask;
    if (wideXf) valueSize += 2;
    std::uint8_t* out = nullptr;
    const std::uint32_t offset = store_->Place(8 + valueSize, out);
    out = record::EncodeByte(out, static_cast<std::uint8_t>(static_cast<unsigned>(cell.kind) |
                                                            (cell.formula ? kFormulaBit : 0u) |
                                                            (wideXf ? kWideXfBit : 0u)));
    out = record::EncodeWord(out, static_cast<std::uint16_t>(cell.row - 1));
    out = record::EncodeWord(out, static_cast<std::uint16_t>(cell.column - 1));
    out = EncodeAttributes(out, cell);
    if (wideXf) out = record::EncodeWord(out, cell.xf);
    switch (cell.kind) {
      case TCellKind::kText: out = record::EncodeText(out, cell.text); break;
      case TCellKind::kInteger:
        out = record::EncodeWord(out, static_cast<std::uint16_t>(cell.value));
        break;
      case TCellKind::kNumber: out = record::EncodeDouble(out, cell.value); break;
      case TCellKind::kBlank: break;
      case TCellKind::kBoolean:
      case TCellKind::kError:
        out = record::EncodeByte(out, static_cast<std::uint8_t>(cell.value));
        break;
    }
    if (cell.formula) record::EncodeText(out, cell.tokens);
    store_->AddCell(size_++, offset);
  }

  void ColWidth(const TColWidth& width) override { colWidths_.push_back(width); }

  TSheetLook* Look() override { return &look_; }

  // Formats past those a cell can refer to are not kept.
  void Format(std::string_view format) override {
    if (formats_.size() == kFormatIndexes) return;
    std::uint8_t* out = nullptr;
    const std::uint32_t offset = store_->Place(1 + format.size(), out);
    record::EncodeText(out, format);
    formats_.push_back(offset);
  }

  TSheet Build(TSheetSummary summary) {
    TSheet sheet;
    static_cast<TSheetSummary&>(sheet) = std::move(summary);
    sheet.colWidths = std::move(colWidths_);
    sheet.look = std::move(look_);
    sheet.formats.reserve(formats_.size());
    for (const std::uint32_t offset : formats_) {
      sheet.formats.push_back(record::DecodeText(store_->At(offset)));
    }
    sheet.cells.store_ = std::move(store_);
    sheet.cells.size_ = size_;
    return sheet;
  }

 private:
  std::shared_ptr<TCells::TStore> store_;
  std::size_t size_ = 0;
  std::vector<TColWidth> colWidths_;
  std::vector<std::uint32_t> formats_;
  TSheetLook look_;
};

TCell TCells::operator[](std::size_t i) const {
  const std::uint8_t* const in = store_->At(store_->OffsetOf(i));
  TCell cell;
  cell.kind = static_cast<TCellKind>(in[0] & 7);
  cell.formula = (in[0] & kFormulaBit) != 0;
  cell.row = DecodeWord(in + 1) + 1;
  cell.column = DecodeWord(in + 3) + 1;
  DecodeAttributes(in + 5, cell);
  const std::uint8_t* value = in + 8;
  if ((in[0] & kWideXfBit) != 0) {
    cell.xf = DecodeWord(value);
    value += 2;
  }
  std::size_t valueSize = 0;
  switch (cell.kind) {
    case TCellKind::kText:
      cell.text = record::DecodeText(value);
      valueSize = 1 + cell.text.size();
      break;
    case TCellKind::kInteger:
      cell.value = DecodeWord(value);
      valueSize = 2;
      break;
    case TCellKind::kNumber:
      cell.value = record::DecodeDouble(value);
      valueSize = 8;
      break;
    case TCellKind::kBlank: break;
    case TCellKind::kBoolean:
    case TCellKind::kError:
      cell.value = value[0];
      valueSize = 1;
      break;
  }
  if (cell.formula) cell.tokens = record::DecodeText(value + valueSize);
  return cell;
}

std::optional<TCell> TSheet::CellAt(std::int32_t row, std::int32_t column) const {
  for (std::size_t i = cells.size(); i-- > 0;) {
    const TCell cell = cells[i];
    if (cell.row == row && cell.column == column) return cell;
  }
  return std::nullopt;
}

std::optional<std::string_view> TSheet::FormatOf(const TCell& cell) const {
  if (cell.format >= formats.size()) return std::nullopt;
  return formats[cell.format];
}

// ---- Walks ----

std::size_t BytesToInspect(std::size_t fileSize) {
  return fileSize > kMaxFileSize ? kFormatHead : fileSize;
}

namespace {

template <typename Visitor>
TSheetSummary WalkBytes(std::string_view bytes, std::size_t fileSize, Visitor& visitor) {
  TSheetSummary summary;
  TMemorySource source(bytes.substr(0, BytesToInspect(fileSize)));
  TRecordWalker<Visitor>(source, visitor, summary).Walk(fileSize);
  if (fileSize <= kMaxFileSize) summary.fileSize = bytes.size();
  return summary;
}

template <typename Visitor>
TSheetSummary WalkReadAt(const TReadFileAt& readAt, std::size_t fileSize, Visitor& visitor) {
  TSheetSummary summary;
  TReadAtSource source(readAt, fileSize);
  TRecordWalker<Visitor>(source, visitor, summary).Walk(fileSize);
  return summary;
}

template <typename Visitor>
TSheetSummary WalkFile(const std::string& fileName, Visitor& visitor) {
  const std::unique_ptr<platform::TFileReader> file = platform::TFileReader::Open(fileName);
  return WalkReadAt([&file](std::size_t offset, char* out,
                            std::size_t count) { return file->ReadAt(offset, out, count); },
                    file->FileSize(), visitor);
}

}  // namespace

TSheetSummary WalkSheet(std::string_view bytes, std::size_t fileSize, TSheetVisitor& visitor) {
  return WalkBytes(bytes, fileSize, visitor);
}

TSheetSummary WalkSheet(const TReadFileAt& readAt, std::size_t fileSize, TSheetVisitor& visitor) {
  return WalkReadAt(readAt, fileSize, visitor);
}

TSheetSummary WalkXlsFile(const std::string& fileName, TSheetVisitor& visitor) {
  return WalkFile(fileName, visitor);
}

namespace {

TSheet Refuse(TSheet sheet, std::string_view name) {
  if (sheet.state != TSheetState::kComplete) {
    throw platform::EReadError(std::string(name) + ": " + sheet.problem);
  }
  return sheet;
}

}  // namespace

TSheet InspectSheet(std::string_view bytes) { return InspectSheet(bytes, bytes.size()); }

TSheet InspectSheet(std::string_view bytes, std::size_t fileSize) {
  TSheetBuilder builder;
  TSheetSummary summary = WalkBytes(bytes, fileSize, builder);
  return builder.Build(std::move(summary));
}

TSheet InspectXlsFile(const std::string& fileName) {
  try {
    TSheetBuilder builder;
    TSheetSummary summary = WalkFile(fileName, builder);
    return builder.Build(std::move(summary));
  } catch (const std::bad_alloc&) {
    throw NotEnoughMemoryFor(fileName);
  }
}

platform::EFOpenError NotEnoughMemoryFor(const std::string& fileName) {
  return platform::CannotOpen(fileName, "Not enough memory");
}

TSheet ReadSheet(std::string_view bytes, std::string_view name) {
  return Refuse(InspectSheet(bytes), name);
}

TSheet ReadXlsFile(const std::string& fileName) {
  return Refuse(InspectXlsFile(fileName), fileName);
}

std::string MalformedRecordsText(std::uint16_t id, std::size_t count) {
  return SkippedRecordsText(id, count) +
         ": too short or referring to what the file lacks, not used";
}

std::string SkippedRecordsText(std::uint16_t id, std::size_t count) {
  const std::string number = std::to_string(count) + " ";
  if (const record::TOtherRecordKind* kind = record::OtherRecordKindOf(id))
    return number + std::string(count == 1 ? kind->one : kind->many) + " (" +
           std::string(kind->name) + ")";
  const std::string records = count == 1 ? " record" : " records";
  if (const record::TRecordKind* kind = record::RecordKindOf(id))
    return number + std::string(kind->name) + records;
  return number + records.substr(1) + " of id " + Hex(id);
}

bool HoldsNothingToCarry(std::uint16_t id) {
  const record::TOtherRecordKind* kind = record::OtherRecordKindOf(id);
  return kind != nullptr && kind->nothingToCarry;
}

std::optional<std::string_view> ErrorName(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return std::nullopt;
  }
}

}  // namespace excels

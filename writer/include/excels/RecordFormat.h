/// @file
/// The worksheet file's record layout: record ids, body sizes, the header
/// every file starts with, and the little-endian coding of their fields.
/// The writer's encoders, the reader's decoders, xlscheck and the tests take
/// the layout from here; nothing else spells a record id or size.
///
/// A record is its id (word), its body length (word) and its body, so it
/// takes kRecordHeaderSize + body length bytes; records follow each other
/// with nothing between them. Words are 16-bit little-endian, doubles IEEE
/// 754 little-endian, texts a length byte and that many bytes.
///
/// Encoders store at `out` and return the end of what they stored; the
/// caller provides the room. Decoders read at `in`, which must hold the
/// field.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

/// The record layout (see RecordFormat.h).
namespace excels::record {

// ---- Fields ----

/// An unsigned integer of sizeof(T) bytes, little-endian.
/// @{
template <std::unsigned_integral T>
inline std::uint8_t* EncodeFixed(std::uint8_t* out, T value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &value, sizeof value);  // one move
    return out + sizeof value;
  } else {
    for (std::size_t i = 0; i < sizeof value; ++i) {
      *out++ = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return out;
  }
}

template <std::unsigned_integral T>
inline T DecodeFixed(const std::uint8_t* in) {
  T value = 0;
  for (std::size_t i = sizeof value; i-- > 0;) value = static_cast<T>(value << 8 | in[i]);
  return value;
}
/// @}

/// A byte, a word and a double.
/// @{
inline std::uint8_t* EncodeByte(std::uint8_t* out, std::uint8_t value) {
  *out = value;
  return out + 1;
}
inline std::uint8_t* EncodeWord(std::uint8_t* out, std::uint16_t value) {
  return EncodeFixed(out, value);
}
inline std::uint16_t DecodeWord(const std::uint8_t* in) { return DecodeFixed<std::uint16_t>(in); }
inline std::uint8_t* EncodeDouble(std::uint8_t* out, double value) {
  return EncodeFixed(out, std::bit_cast<std::uint64_t>(value));
}
inline double DecodeDouble(const std::uint8_t* in) {
  return std::bit_cast<double>(DecodeFixed<std::uint64_t>(in));
}
/// @}
/// A length byte and the text's bytes. REQUIRES: text.size() <= kMaxTextLength.
inline std::uint8_t* EncodeText(std::uint8_t* out, std::string_view text) {
  out = EncodeByte(out, static_cast<std::uint8_t>(text.size()));
  if (!text.empty()) std::memcpy(out, text.data(), text.size());  // an empty view may be null
  return out + text.size();
}
/// The text whose length byte is at `in`.
inline std::string_view DecodeText(const std::uint8_t* in) {
  return {reinterpret_cast<const char*>(in) + 1, in[0]};
}

inline constexpr std::size_t kRecordHeaderSize = 4;  ///< id (word), body length (word)
inline constexpr std::size_t kMaxTextLength = 255;   ///< what a length byte counts

// ---- Record ids, with the layout of each body ----

inline constexpr std::uint16_t kDimensions =
    0x0000;  ///< first row, last row + 1, first column, last column + 1 (words)
inline constexpr std::uint16_t kInteger = 0x0002;  ///< cell header, value 0..65535 (word)
inline constexpr std::uint16_t kNumber = 0x0003;   ///< cell header, value (double)
inline constexpr std::uint16_t kLabel = 0x0004;    ///< cell header, text (length byte, bytes)
inline constexpr std::uint16_t kBiff2Bof =
    0x0009;  ///< version (word), document type (word): BIFF2's own BOF, which other programs write
inline constexpr std::uint16_t kEof = 0x000A;     ///< no body
inline constexpr std::uint16_t kFormat = 0x001E;  ///< format string (length byte, bytes)
inline constexpr std::uint16_t kColWidth =
    0x0024;  ///< first column, last column (bytes), width in 1/256 of a character (word)
/// Cell records of other programs, which the reader reads and the writer
/// does not write.
/// @{
inline constexpr std::uint16_t kBlank = 0x0001;  ///< cell header
inline constexpr std::uint16_t kBoolErr =
    0x0005;  ///< cell header, value (byte), is an error (byte)
/// cell header, cached result (8 bytes), recalculation flags (byte),
/// formula tokens (length byte, bytes)
inline constexpr std::uint16_t kFormula = 0x0006;
/// text result of the FORMULA record before it (length byte, bytes)
inline constexpr std::uint16_t kString = 0x0007;
/// @}
/// Workbook settings of other programs, which the reader reads and the
/// writer does not write (its files are in the 1900 date system and
/// Windows-1252).
/// @{
inline constexpr std::uint16_t kDate1904 = 0x0022;  ///< 1 for the 1904 date system (word)
inline constexpr std::uint16_t kFilePass = 0x002F;  ///< the file is encrypted: key, hash (words)
inline constexpr std::uint16_t kCodePage = 0x0042;  ///< the texts' code page (word; CodePageOf)
/// @}
/// The sheet's look and settings that other programs write, which the
/// reader gathers in a TSheetLook (excels/SheetLook.h) and the writer does
/// not write. Rows and columns are 0-based; a range is first row, last row
/// (words), first column, last column (bytes). The decoders are in the
/// reader (LookRecords.cpp), one per record.
/// @{
inline constexpr std::uint16_t kRow = 0x0008;
inline constexpr std::uint16_t kCalcCount = 0x000C;
inline constexpr std::uint16_t kCalcMode = 0x000D;
inline constexpr std::uint16_t kPrecision = 0x000E;
inline constexpr std::uint16_t kRefMode = 0x000F;
inline constexpr std::uint16_t kDelta = 0x0010;
inline constexpr std::uint16_t kIteration = 0x0011;
inline constexpr std::uint16_t kProtect = 0x0012;
inline constexpr std::uint16_t kPassword = 0x0013;
inline constexpr std::uint16_t kHeader = 0x0014;
inline constexpr std::uint16_t kFooter = 0x0015;
inline constexpr std::uint16_t kName = 0x0018;
inline constexpr std::uint16_t kWindowProtect = 0x0019;
inline constexpr std::uint16_t kVerticalPageBreaks = 0x001A;
inline constexpr std::uint16_t kHorizontalPageBreaks = 0x001B;
inline constexpr std::uint16_t kNote = 0x001C;
inline constexpr std::uint16_t kSelection = 0x001D;
inline constexpr std::uint16_t kColumnDefault = 0x0020;
inline constexpr std::uint16_t kArray = 0x0021;
inline constexpr std::uint16_t kDefaultRowHeight = 0x0025;
inline constexpr std::uint16_t kLeftMargin = 0x0026;
inline constexpr std::uint16_t kRightMargin = 0x0027;
inline constexpr std::uint16_t kTopMargin = 0x0028;
inline constexpr std::uint16_t kBottomMargin = 0x0029;
inline constexpr std::uint16_t kPrintHeaders = 0x002A;
inline constexpr std::uint16_t kPrintGridlines = 0x002B;
inline constexpr std::uint16_t kFont = 0x0031;
inline constexpr std::uint16_t kTableOp = 0x0036;
inline constexpr std::uint16_t kTableOp2 = 0x0037;
inline constexpr std::uint16_t kWindow1 = 0x003D;
inline constexpr std::uint16_t kWindow2 = 0x003E;
inline constexpr std::uint16_t kPane = 0x0041;
inline constexpr std::uint16_t kXf = 0x0043;
inline constexpr std::uint16_t kIxfe = 0x0044;
inline constexpr std::uint16_t kFontColor = 0x0045;
inline constexpr std::uint16_t kDefColWidth = 0x0055;
/// @}
/// The row field of a NOTE record that continues the note before it.
inline constexpr std::uint16_t kNoteContinued = 0xFFFF;
/// A cell's XF index field that says an IXFE record before the cell holds
/// the real index.
inline constexpr std::uint8_t kXfInIxfe = 63;

/// A built-in name of a NAME record (its one-byte name, below 0x0D): its
/// text, and whether an .xlsx workbook spells it with the "_xlnm." prefix.
struct TBuiltInName {
  std::string_view text;  ///< "Print_Area"
  bool xlsxPrefix;        ///< "_xlnm.Print_Area" in an .xlsx workbook
};
/// The built-in names by their one-byte code.
inline constexpr std::array<TBuiltInName, 13> kBuiltInNameTexts = {{
    {"Consolidate_Area", true},
    {"Auto_Open", false},
    {"Auto_Close", false},
    {"Extract", true},
    {"Database", true},
    {"Criteria", true},
    {"Print_Area", true},
    {"Print_Titles", true},
    {"Recorder", false},
    {"Data_Form", false},
    {"Auto_Activate", false},
    {"Auto_Deactivate", false},
    {"Sheet_Title", true},
}};

/// The BOF id of BIFF5 and later, which this layout's first record carries
/// in place of kBiff2Bof: version (word) kBofVersion, document type (word),
/// zero (word).
inline constexpr std::uint16_t kBof = 0x0809;
/// BOF ids of the layouts between: not this one, so not read.
/// @{
inline constexpr std::uint16_t kBiff3Bof = 0x0209;
inline constexpr std::uint16_t kBiff4Bof = 0x0409;
/// @}

/// Cell header, at the start of every cell body: row - 1 (word), column - 1
/// (word), attribute word (protection byte 0; number format in the low 6
/// bits of the second byte), alignment code (byte, low 3 bits).
inline constexpr std::size_t kCellHeaderSize = 7;

/// Body sizes (texts add their length to the LABEL and FORMAT bodies).
/// @{
inline constexpr std::size_t kBofBodySize = 6;
inline constexpr std::size_t kBiff2BofBodySize = 4;
inline constexpr std::size_t kDimensionsBodySize = 8;
inline constexpr std::size_t kFormatBodySize = 1;                   ///< plus the text
inline constexpr std::size_t kLabelBodySize = kCellHeaderSize + 1;  ///< plus the text
inline constexpr std::size_t kIntegerBodySize = kCellHeaderSize + 2;
inline constexpr std::size_t kNumberBodySize = kCellHeaderSize + 8;
inline constexpr std::size_t kColWidthBodySize = 4;
inline constexpr std::size_t kBlankBodySize = kCellHeaderSize;
inline constexpr std::size_t kBoolErrBodySize = kCellHeaderSize + 2;
inline constexpr std::size_t kFormulaResultSize = 8;
inline constexpr std::size_t kFormulaBodySize =
    kCellHeaderSize + kFormulaResultSize + 2;      ///< plus the tokens
inline constexpr std::size_t kStringBodySize = 1;  ///< plus the text
inline constexpr std::size_t kEofBodySize = 0;
inline constexpr std::size_t kDate1904BodySize = 2;
inline constexpr std::size_t kCodePageBodySize = 2;
/// @}

/// Whole record sizes of the records of fixed size.
/// @{
inline constexpr std::size_t kIntegerSize = kRecordHeaderSize + kIntegerBodySize;
inline constexpr std::size_t kNumberSize = kRecordHeaderSize + kNumberBodySize;
inline constexpr std::size_t kColWidthSize = kRecordHeaderSize + kColWidthBodySize;
inline constexpr std::size_t kEofSize = kRecordHeaderSize + kEofBodySize;
inline constexpr std::size_t kLabelSize = kRecordHeaderSize + kLabelBodySize;  ///< plus the text
inline constexpr std::size_t kLongestLabelSize = kLabelSize + kMaxTextLength;
/// @}

/// BOF fields.
/// @{
inline constexpr std::uint16_t kBofVersion = 0x0000;  ///< this layout's
inline constexpr std::uint16_t kBiff5Version = 0x0500;
inline constexpr std::uint16_t kBiff8Version = 0x0600;
inline constexpr std::uint16_t kWorksheet = 0x0010;  ///< document type
/// @}

/// Attribute words: the number format index in the second byte.
/// @{
inline constexpr std::uint16_t kGeneralFormat = 0x0000;  ///< format 0, "General"
inline constexpr std::uint16_t kNumberFormat = 0x0400;   ///< format 4, "# ### ##0.00"
inline constexpr std::uint16_t kDateFormat = 0x0500;     ///< format 5, "yyyy/mm/dd"
/// @}

/// The Windows code page number of a CODEPAGE record's word: the number
/// itself (437, 850, 1251, ...), but for 0x8000, Mac Roman (10000), and
/// 0x8001, which stands for Windows-1252.
constexpr unsigned CodePageOf(std::uint16_t stored) {
  switch (stored) {
    case 0x8000: return 10000;
    case 0x8001: return 1252;
    default: return stored;
  }
}

/// Alignment codes (the low 3 bits of a cell's alignment byte); 4 to 7 are
/// the other BIFF2 alignments (fill, ...).
/// @{
inline constexpr std::uint8_t kAlignGeneral = 0;
inline constexpr std::uint8_t kAlignLeft = 1;
inline constexpr std::uint8_t kAlignCentre = 2;
inline constexpr std::uint8_t kAlignRight = 3;
/// @}

/// The number formats 0 to 5 that every file defines, in file order.
inline constexpr std::array<std::string_view, 6> kFormats = {
    "General", "0", "0.00", "# ### ##0", "# ### ##0.00", "yyyy/mm/dd",
};

/// The header: BOF, DIMENSIONS and one FORMAT record for each of kFormats.
inline constexpr std::size_t kHeaderSize = [] {
  std::size_t size = 2 * kRecordHeaderSize + kBofBodySize + kDimensionsBodySize;
  for (std::string_view format : kFormats)
    size += kRecordHeaderSize + kFormatBodySize + format.size();
  return size;
}();
static_assert(kHeaderSize == 95);

// ---- Records ----

/// id, body length
inline std::uint8_t* EncodeRecordHeader(std::uint8_t* out, std::uint16_t id, std::size_t bodySize) {
  out = EncodeWord(out, id);
  return EncodeWord(out, static_cast<std::uint16_t>(bodySize));
}

/// BOF: id 0x0809, 6, version 0, worksheet, 0
inline std::uint8_t* EncodeBof(std::uint8_t* out) {
  out = EncodeRecordHeader(out, kBof, kBofBodySize);
  out = EncodeWord(out, kBofVersion);
  out = EncodeWord(out, kWorksheet);
  return EncodeWord(out, 0);
}

/// DIMENSIONS: id, 8, rows 0 to 32767, columns 0 to 126, whatever the cells
inline std::uint8_t* EncodeDimensions(std::uint8_t* out) {
  out = EncodeRecordHeader(out, kDimensions, kDimensionsBodySize);
  for (std::uint16_t word : {0x0000, 0x7FFF, 0x0000, 0x007E}) out = EncodeWord(out, word);
  return out;
}

/// FORMAT: id, 1 + n, text
inline std::uint8_t* EncodeFormat(std::uint8_t* out, std::string_view format) {
  out = EncodeRecordHeader(out, kFormat, kFormatBodySize + format.size());
  return EncodeText(out, format);
}

/// The kHeaderSize bytes every file starts with.
inline std::uint8_t* EncodeHeader(std::uint8_t* out) {
  out = EncodeDimensions(EncodeBof(out));
  for (std::string_view format : kFormats) out = EncodeFormat(out, format);
  return out;
}

/// Cell header; `row` and `column` 1-based, stored minus 1 modulo 65536.
inline std::uint8_t* EncodeCellHeader(std::uint8_t* out, std::int32_t row, std::int32_t column,
                                      std::uint16_t attributes, std::uint8_t alignment) {
  out = EncodeWord(out, static_cast<std::uint16_t>(row - 1));
  out = EncodeWord(out, static_cast<std::uint16_t>(column - 1));
  out = EncodeWord(out, attributes);
  return EncodeByte(out, alignment);
}

/// A cell header as DecodeCellHeader gives it.
struct TCellHeader {
  std::int32_t row;        ///< 1-based
  std::int32_t column;     ///< 1-based
  std::uint8_t format;     ///< number format index
  std::uint8_t alignment;  ///< alignment code
  std::uint8_t xf = 0;     ///< XF index (low 6 bits of the first attribute byte)
};
/// The cell header at `in`.
inline TCellHeader DecodeCellHeader(const std::uint8_t* in) {
  return {DecodeWord(in) + 1, DecodeWord(in + 2) + 1, static_cast<std::uint8_t>(in[5] & 0x3F),
          static_cast<std::uint8_t>(in[6] & 0x07), static_cast<std::uint8_t>(in[4] & 0x3F)};
}

/// The three attribute bytes of a cell, ROW or COLUMNDEFAULT record, bit
/// by bit: protection and XF index; font and format; alignment, borders
/// and shading.
/// @{
inline constexpr std::uint8_t kAttrXfMask = 0x3F;      ///< first byte: XF index
inline constexpr std::uint8_t kAttrLocked = 0x40;      ///< first byte: the cell is locked
inline constexpr std::uint8_t kAttrHidden = 0x80;      ///< first byte: its formula is hidden
inline constexpr std::uint8_t kAttrFormatMask = 0x3F;  ///< second byte: format index
inline constexpr unsigned kAttrFontShift = 6;          ///< second byte: font index, bits 6-7
inline constexpr std::uint8_t kAttrAlignMask = 0x07;   ///< third byte: alignment code
inline constexpr unsigned kAttrBorderShift = 3;        ///< third byte: borders, bits 3-6
inline constexpr std::uint8_t kAttrShaded = 0x80;      ///< third byte: shaded background
inline constexpr std::size_t kCellAttributesSize = 3;
/// @}

/// What a FORMULA record's cached result is. A number is its IEEE double;
/// the others have 0xFFFF in the result's last word and their form in its
/// first byte, their value in its third.
enum class TFormulaResult : std::uint8_t {
  kText = 0,       ///< the text is in the STRING record that follows
  kBoolean = 1,    ///< value 0 or 1
  kError = 2,      ///< value: the error code
  kEmptyText = 3,  ///< the empty text, no STRING record
  kNumber = 0xFF,  ///< the result is the double
};
/// The form of the 8-byte cached result at `in`; a special form this
/// layout does not define reads as kNumber (a NaN).
inline TFormulaResult DecodeFormulaResult(const std::uint8_t* in) {
  if (DecodeWord(in + 6) != 0xFFFF || in[0] > 3) return TFormulaResult::kNumber;
  return static_cast<TFormulaResult>(in[0]);
}

/// LABEL: id, 8 + n, cell header (format 0), text
inline std::uint8_t* EncodeLabel(std::uint8_t* out, std::int32_t row, std::int32_t column,
                                 std::uint8_t alignment, std::string_view text) {
  out = EncodeRecordHeader(out, kLabel, kLabelBodySize + text.size());
  out = EncodeCellHeader(out, row, column, kGeneralFormat, alignment);
  return EncodeText(out, text);
}

/// INTEGER: id, 9, cell header (format 0), value
inline std::uint8_t* EncodeInteger(std::uint8_t* out, std::int32_t row, std::int32_t column,
                                   std::uint8_t alignment, std::uint16_t value) {
  out = EncodeRecordHeader(out, kInteger, kIntegerBodySize);
  out = EncodeCellHeader(out, row, column, kGeneralFormat, alignment);
  return EncodeWord(out, value);
}

/// NUMBER: id, 15, cell header (`attributes` give the format), value
inline std::uint8_t* EncodeNumber(std::uint8_t* out, std::int32_t row, std::int32_t column,
                                  std::uint16_t attributes, std::uint8_t alignment, double value) {
  out = EncodeRecordHeader(out, kNumber, kNumberBodySize);
  out = EncodeCellHeader(out, row, column, attributes, alignment);
  return EncodeDouble(out, value);
}

/// The width word of `width` whole characters, in 1/256 of a character.
constexpr std::uint16_t ColWidthUnits(std::uint8_t width) {
  return static_cast<std::uint16_t>(width * 255 + 225);
}

/// COLWIDTH: id, 4, column - 1 twice (bytes), width * 255 + 225
inline std::uint8_t* EncodeColWidth(std::uint8_t* out, std::int32_t column, std::uint8_t width) {
  const auto index = static_cast<std::uint8_t>(column - 1);
  out = EncodeRecordHeader(out, kColWidth, kColWidthBodySize);
  out = EncodeByte(out, index);
  out = EncodeByte(out, index);
  return EncodeWord(out, ColWidthUnits(width));
}

/// A COLWIDTH body as EncodeColWidth stores it; read back, the range may
/// run backwards.
struct TColWidthBody {
  std::int32_t firstColumn;  ///< 1-based
  std::int32_t lastColumn;   ///< 1-based
  std::uint16_t width;       ///< in 1/256 of a character
};
/// Reads the COLWIDTH body at `in` (kColWidthBodySize bytes).
inline TColWidthBody DecodeColWidth(const std::uint8_t* in) {
  return {in[0] + 1, in[1] + 1, DecodeWord(in + 2)};
}

/// EOF: id, 0
inline std::uint8_t* EncodeEof(std::uint8_t* out) {
  return EncodeRecordHeader(out, kEof, kEofBodySize);
}

// ---- Record kinds ----

/// A record kind: its id, its name, and the shortest and longest body it
/// may have. The shortest is what a reader needs of the body; in a kind
/// that ends in a text it ends with the text's length byte, and the text's
/// bytes must follow.
struct TRecordKind {
  std::uint16_t id;          ///< the record's id
  std::string_view name;     ///< its name in messages
  std::size_t shortestBody;  ///< the fewest body bytes a reader needs
  std::size_t longestBody;   ///< the most body bytes it may have
  bool endsInText;           ///< the body ends in a text's length byte
};

inline constexpr std::size_t kLongestBody = 2080;  ///< BIFF2's record limit

/// The kinds of this layout, cells first (most of a file's records).
inline constexpr std::array<TRecordKind, 16> kRecordKinds = {{
    {kInteger, "INTEGER", kIntegerBodySize, kIntegerBodySize, false},
    {kNumber, "NUMBER", kNumberBodySize, kNumberBodySize, false},
    {kLabel, "LABEL", kLabelBodySize, kLabelBodySize + kMaxTextLength, true},
    {kBlank, "BLANK", kBlankBodySize, kBlankBodySize, false},
    {kBoolErr, "BOOLERR", kBoolErrBodySize, kBoolErrBodySize, false},
    {kFormula, "FORMULA", kFormulaBodySize, kFormulaBodySize + kMaxTextLength, true},
    {kString, "STRING", kStringBodySize, kStringBodySize + kMaxTextLength, true},
    {kColWidth, "COLWIDTH", kColWidthBodySize, kColWidthBodySize, false},
    {kFormat, "FORMAT", kFormatBodySize, kFormatBodySize + kMaxTextLength, true},
    {kEof, "EOF", kEofBodySize, kEofBodySize, false},
    {kDate1904, "1904", kDate1904BodySize, kLongestBody, false},
    {kCodePage, "CODEPAGE", kCodePageBodySize, kLongestBody, false},
    // Its key and hash are not read: the file is refused.
    {kFilePass, "FILEPASS", 0, kLongestBody, false},
    // Other programs write longer ones; a reader needs the version and the
    // document type only.
    {kBof, "BOF", kBiff2BofBodySize, kLongestBody, false},
    {kBiff2Bof, "BOF", kBiff2BofBodySize, kLongestBody, false},
    // Fixed by the writer: cells are not checked against it, so not read.
    {kDimensions, "DIMENSIONS", 0, kLongestBody, false},
}};
static_assert(kLabelBodySize - 1 == kCellHeaderSize);  // the text's length byte last

/// A record kind of other programs that the reader does not read: its
/// name and what one and many of its records hold, so that what is not
/// carried is said in words.
struct TOtherRecordKind {
  std::uint16_t id;       ///< the record's id
  std::string_view name;  ///< its name in the published descriptions
  std::string_view one;   ///< what one record holds ("cell note")
  std::string_view many;  ///< what several hold ("cell notes")
  bool nothingToCarry;    ///< it holds nothing an .xlsx workbook has a place for
};

/// The other record kinds of this layout, by id.
inline constexpr std::array<TOtherRecordKind, 44> kOtherRecordKinds = {{
    {0x0008, "ROW", "row setting (height, default format)",
     "row settings (heights, default formats)", false},
    {0x000B, "INDEX", "index of the rows", "indexes of the rows", true},
    {0x000C, "CALCCOUNT", "iteration count", "iteration counts", false},
    {0x000D, "CALCMODE", "calculation mode", "calculation modes", false},
    {0x000E, "PRECISION", "precision as shown", "precisions as shown", false},
    {0x000F, "REFMODE", "reference style (A1 or R1C1)", "reference styles (A1 or R1C1)", false},
    {0x0010, "DELTA", "iteration change limit", "iteration change limits", false},
    {0x0011, "ITERATION", "iteration setting", "iteration settings", false},
    {0x0012, "PROTECT", "sheet protection", "sheet protections", false},
    {0x0013, "PASSWORD", "protection password hash", "protection password hashes", false},
    {0x0014, "HEADER", "page header", "page headers", false},
    {0x0015, "FOOTER", "page footer", "page footers", false},
    {0x0016, "EXTERNCOUNT", "count of external references", "counts of external references", true},
    {0x0017, "EXTERNSHEET", "external reference", "external references", false},
    {0x0018, "NAME", "defined name", "defined names", false},
    {0x0019, "WINDOWPROTECT", "window protection", "window protections", false},
    {0x001A, "VERTICALPAGEBREAKS", "list of column page breaks", "lists of column page breaks",
     false},
    {0x001B, "HORIZONTALPAGEBREAKS", "list of row page breaks", "lists of row page breaks", false},
    {0x001C, "NOTE", "cell note", "cell notes", false},
    {0x001D, "SELECTION", "selection", "selections", false},
    {0x001F, "FORMATCOUNT", "count of built-in formats", "counts of built-in formats", true},
    {0x0020, "COLUMNDEFAULT", "column default format", "column default formats", false},
    {0x0021, "ARRAY", "array formula", "array formulas", false},
    {0x0023, "EXTERNNAME", "external name", "external names", false},
    {0x0025, "DEFAULTROWHEIGHT", "default row height", "default row heights", false},
    {0x0026, "LEFTMARGIN", "left margin", "left margins", false},
    {0x0027, "RIGHTMARGIN", "right margin", "right margins", false},
    {0x0028, "TOPMARGIN", "top margin", "top margins", false},
    {0x0029, "BOTTOMMARGIN", "bottom margin", "bottom margins", false},
    {0x002A, "PRINTHEADERS", "print headings setting", "print headings settings", false},
    {0x002B, "PRINTGRIDLINES", "print gridlines setting", "print gridlines settings", false},
    {0x0031, "FONT", "font", "fonts", false},
    {0x0032, "FONT2", "font's further attributes", "fonts' further attributes", false},
    {0x0036, "TABLEOP", "multiple operations table", "multiple operations tables", false},
    {0x0037, "TABLEOP2", "two-input multiple operations table",
     "two-input multiple operations tables", false},
    {0x003C, "CONTINUE", "continuation of a record", "continuations of records", false},
    {0x003D, "WINDOW1", "window setting", "window settings", false},
    {0x003E, "WINDOW2", "sheet view setting", "sheet view settings", false},
    {0x0040, "BACKUP", "backup setting", "backup settings", true},
    {0x0041, "PANE", "frozen or split pane", "frozen or split panes", false},
    {0x0043, "XF", "cell style", "cell styles", false},
    {0x0044, "IXFE", "cell's style index", "cells' style indexes", false},
    {0x0045, "FONTCOLOR", "font colour", "font colours", false},
    {0x0055, "DEFCOLWIDTH", "default column width", "default column widths", false},
}};

/// The other record kind of id `id`, or nullptr for one no description names.
constexpr const TOtherRecordKind* OtherRecordKindOf(std::uint16_t id) {
  for (const TOtherRecordKind& kind : kOtherRecordKinds) {
    if (kind.id == id) return &kind;
  }
  return nullptr;
}

/// The kind of records with id `id`; nullptr for those of other programs.
constexpr const TRecordKind* RecordKindOf(std::uint16_t id) {
  for (const TRecordKind& kind : kRecordKinds) {
    if (kind.id == id) return &kind;
  }
  return nullptr;
}

/// The longest body a record of kind `id` can have; kLongestBody for kinds
/// of other programs.
constexpr std::size_t LongestBodyOf(std::uint16_t id) {
  const TRecordKind* const kind = RecordKindOf(id);
  return kind != nullptr ? kind->longestBody : kLongestBody;
}

}  // namespace excels::record

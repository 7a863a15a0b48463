/*
 * Rebuilds the text of an .xlsx formula from the binary tokens a cell or defined name stores in
 * postfix order. A single pass reads the tokens left to right, pushing operands on a stack of text
 * pieces, while operators and calls replace their operands on top with the joined text; the one
 * piece left at the end is the formula. Each piece carries how tightly its outermost operator
 * binds, which decides where parentheses go. The first fault moves the read position to the end
 * and is returned as a kind and a problem text in place of the formula. AnchorOf stands apart from
 * that pass and reads the place held by an array or table token.
 */
#include "excels/Formula.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "excels/RecordFormat.h"
#include "excels/XlsReader.h"

namespace excels {
namespace {

// ---- The sheet functions of this record layout, by index ----

struct TFunction {
  // The function index byte that follows a tFunc or tFuncVar token. Where `least` equals `most`
  // the count is fixed, which is what lets tFunc leave it out.
  std::uint8_t index;
  const char* name;
  std::uint8_t least;  // arguments
  std::uint8_t most;
};

constexpr std::uint8_t kMany = 30;  // the most arguments a function takes

// The counts are this layout's: some grew later (FIXED, HLOOKUP, LINEST,
// TREND, LOGEST, GROWTH, TRUNC, VLOOKUP, WEEKDAY).
constexpr TFunction kFunctions[] = {
    {0, "COUNT", 0, kMany},    {1, "IF", 2, 3},           {2, "ISNA", 1, 1},
    {3, "ISERROR", 1, 1},      {4, "SUM", 0, kMany},      {5, "AVERAGE", 1, kMany},
    {6, "MIN", 1, kMany},      {7, "MAX", 1, kMany},      {8, "ROW", 0, 1},
    {9, "COLUMN", 0, 1},       {10, "NA", 0, 0},          {11, "NPV", 2, kMany},
    {12, "STDEV", 1, kMany},   {13, "DOLLAR", 1, 2},      {14, "FIXED", 1, 2},
    {15, "SIN", 1, 1},         {16, "COS", 1, 1},         {17, "TAN", 1, 1},
    {18, "ATAN", 1, 1},        {19, "PI", 0, 0},          {20, "SQRT", 1, 1},
    {21, "EXP", 1, 1},         {22, "LN", 1, 1},          {23, "LOG10", 1, 1},
    {24, "ABS", 1, 1},         {25, "INT", 1, 1},         {26, "SIGN", 1, 1},
    {27, "ROUND", 2, 2},       {28, "LOOKUP", 2, 3},      {29, "INDEX", 2, 4},
    {30, "REPT", 2, 2},        {31, "MID", 3, 3},         {32, "LEN", 1, 1},
    {33, "VALUE", 1, 1},       {34, "TRUE", 0, 0},        {35, "FALSE", 0, 0},
    {36, "AND", 1, kMany},     {37, "OR", 1, kMany},      {38, "NOT", 1, 1},
    {39, "MOD", 2, 2},         {40, "DCOUNT", 3, 3},      {41, "DSUM", 3, 3},
    {42, "DAVERAGE", 3, 3},    {43, "DMIN", 3, 3},        {44, "DMAX", 3, 3},
    {45, "DSTDEV", 3, 3},      {46, "VAR", 1, kMany},     {47, "DVAR", 3, 3},
    {48, "TEXT", 2, 2},        {49, "LINEST", 1, 2},      {50, "TREND", 1, 3},
    {51, "LOGEST", 1, 2},      {52, "GROWTH", 1, 3},      {56, "PV", 3, 5},
    {57, "FV", 3, 5},          {58, "NPER", 3, 5},        {59, "PMT", 3, 5},
    {60, "RATE", 3, 6},        {61, "MIRR", 3, 3},        {62, "IRR", 1, 2},
    {63, "RAND", 0, 0},        {64, "MATCH", 2, 3},       {65, "DATE", 3, 3},
    {66, "TIME", 3, 3},        {67, "DAY", 1, 1},         {68, "MONTH", 1, 1},
    {69, "YEAR", 1, 1},        {70, "WEEKDAY", 1, 1},     {71, "HOUR", 1, 1},
    {72, "MINUTE", 1, 1},      {73, "SECOND", 1, 1},      {74, "NOW", 0, 0},
    {75, "AREAS", 1, 1},       {76, "ROWS", 1, 1},        {77, "COLUMNS", 1, 1},
    {78, "OFFSET", 3, 5},      {82, "SEARCH", 2, 3},      {83, "TRANSPOSE", 1, 1},
    {86, "TYPE", 1, 1},        {97, "ATAN2", 2, 2},       {98, "ASIN", 1, 1},
    {99, "ACOS", 1, 1},        {100, "CHOOSE", 2, kMany}, {101, "HLOOKUP", 3, 3},
    {102, "VLOOKUP", 3, 3},    {105, "ISREF", 1, 1},      {109, "LOG", 1, 2},
    {111, "CHAR", 1, 1},       {112, "LOWER", 1, 1},      {113, "UPPER", 1, 1},
    {114, "PROPER", 1, 1},     {115, "LEFT", 1, 2},       {116, "RIGHT", 1, 2},
    {117, "EXACT", 2, 2},      {118, "TRIM", 1, 1},       {119, "REPLACE", 4, 4},
    {120, "SUBSTITUTE", 3, 4}, {121, "CODE", 1, 1},       {124, "FIND", 2, 3},
    {125, "CELL", 1, 2},       {126, "ISERR", 1, 1},      {127, "ISTEXT", 1, 1},
    {128, "ISNUMBER", 1, 1},   {129, "ISBLANK", 1, 1},    {130, "T", 1, 1},
    {131, "N", 1, 1},          {140, "DATEVALUE", 1, 1},  {141, "TIMEVALUE", 1, 1},
    {142, "SLN", 3, 3},        {143, "SYD", 4, 4},        {144, "DDB", 4, 5},
    {148, "INDIRECT", 1, 2},   {162, "CLEAN", 1, 1},      {163, "MDETERM", 1, 1},
    {164, "MINVERSE", 1, 1},   {165, "MMULT", 2, 2},      {167, "IPMT", 4, 6},
    {168, "PPMT", 4, 6},       {169, "COUNTA", 0, kMany}, {183, "PRODUCT", 0, kMany},
    {184, "FACT", 1, 1},       {189, "DPRODUCT", 3, 3},   {190, "ISNONTEXT", 1, 1},
    {193, "STDEVP", 1, kMany}, {194, "VARP", 1, kMany},   {195, "DSTDEVP", 3, 3},
    {196, "DVARP", 3, 3},      {197, "TRUNC", 1, 1},      {198, "ISLOGICAL", 1, 1},
    {199, "DCOUNTA", 3, 3},    {204, "USDOLLAR", 1, 2},   {205, "FINDB", 2, 3},
    {206, "SEARCHB", 2, 3},    {207, "REPLACEB", 4, 4},   {208, "LEFTB", 1, 2},
    {209, "RIGHTB", 1, 2},     {210, "MIDB", 3, 3},       {211, "LENB", 1, 1},
    {212, "ROUNDUP", 2, 2},    {213, "ROUNDDOWN", 2, 2},
};

// Has a slot for each value a byte can take, so Known() needs no range check. An index that
// kFunctions leaves out, such as 53, stays null.
constexpr std::array<const TFunction*, 256> kFunctionByIndex = [] {
  std::array<const TFunction*, 256> byIndex{};
  for (const TFunction& function : kFunctions) byIndex[function.index] = &function;
  return byIndex;
}();

// ---- Token ids (the base id; bits 5 and 6 of a classed token give its class) ----

enum : std::uint8_t {
  kTokExp = 0x01,
  kTokTbl = 0x02,
  kTokAdd = 0x03,  // the binary operators run from tAdd to tRange
  kTokRange = 0x11,
  kTokUplus = 0x12,
  kTokUminus = 0x13,
  kTokPercent = 0x14,
  kTokParen = 0x15,
  kTokMissArg = 0x16,
  kTokStr = 0x17,
  kTokAttr = 0x19,
  kTokSheet = 0x1A,
  kTokEndSheet = 0x1B,
  kTokErr = 0x1C,
  kTokBool = 0x1D,
  kTokInt = 0x1E,
  kTokNum = 0x1F,
  // Ids from here up are classed: Token() folds them to their base id before Classed() compares
  // them, so the constants below are base ids.
  kTokArray = 0x20,
  kTokFunc = 0x21,
  kTokFuncVar = 0x22,
  kTokName = 0x23,
  kTokRef = 0x24,
  kTokArea = 0x25,
  kTokMemArea = 0x26,
  kTokMemErr = 0x27,
  kTokMemNoMem = 0x28,
  kTokMemFunc = 0x29,
  kTokRefErr = 0x2A,
  kTokAreaErr = 0x2B,
  kTokRefN = 0x2C,
  kTokAreaN = 0x2D,
};

// tAttr's option bits.
constexpr std::uint8_t kAttrChoose = 0x04;
constexpr std::uint8_t kAttrSum = 0x10;
constexpr std::uint8_t kAttrAssign = 0x20;

// How tightly an operand binds; an operand binding less tightly than its
// operator needs parentheses.
enum TBinding : std::uint8_t {
  // The order is the rule: AppendWrapped compares these values as numbers, loosest first, so
  // moving one changes which formulas get parentheses. A sign binds tighter than "^" here, as in
  // Excel: "-2^2" is the square of -2, and the negated square has to be written "-(2^2)".
  kCompare,
  kConcat,
  kAdd,
  kMultiply,
  kPower,
  kUnary,
  kPercentSign,
  kUnion,
  kIntersect,
  kRangeOp,
  kOperand,
};

struct TBinary {
  const char* text;
  TBinding binding;
};

// tAdd .. tRange
constexpr TBinary kBinary[] = {
    {"+", kAdd},     {"-", kAdd},      {"*", kMultiply},  {"/", kMultiply}, {"^", kPower},
    {"&", kConcat},  {"<", kCompare},  {"<=", kCompare},  {"=", kCompare},  {">=", kCompare},
    {">", kCompare}, {"<>", kCompare}, {" ", kIntersect}, {",", kUnion},    {":", kRangeOp},
};

// A finished piece of the formula. `binding` is that of its outermost operator, and `text` has no
// parentheses for the operator to come, since that operator is not yet known when the piece is
// pushed.
struct TTerm {
  std::string text;
  TBinding binding;
};

// More than a FORMULA record's tokens can push.
constexpr std::size_t kDeepest = 256;

// Equal to the range of the 14-bit row field: 0x3FFF is 16383, the last 0-based row.
constexpr std::int32_t kRows = 16384;  // of this layout
constexpr std::int32_t kColumns = 256;

// Letters count from A = 1 with no zero digit, hence the (n - 1) in both steps. Column 27 gives n
// = 28: 27 % 26 = 1 is 'B', then n = 27 / 26 = 1 is 'A', so "AB". The last column, 255, gives
// "IV".
std::string ColumnLetters(std::int32_t column) {  // 0-based
  std::string letters;
  for (std::int32_t n = column + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

// A .xlsx number constant that reads back as exactly `value`.
std::string NumberConstant(double value) {
  // Without a precision, to_chars writes the shortest digits that read back as the same double.
  // That takes at most 24 characters, so the buffer is large enough and the error code is not
  // looked at.
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  std::string written(text, end.ptr);
  for (char& c : written)
    if (c == 'e') c = 'E';
  return written;
}

// Good for one Run(): the read position is used up and the result is moved out. It keeps a pointer
// to the tokens and a span of the names, not copies, so both must outlive it.
class TDecompiler {
 public:
  // `row` and `column` come in 1-based and are held 0-based, so that Place() can wrap them with a
  // plain remainder.
  TDecompiler(std::string_view tokens, std::int32_t row, std::int32_t column,
              std::span<const TDefinedName> names)
      : at_(reinterpret_cast<const std::uint8_t*>(tokens.data())),
        end_(at_ + tokens.size()),
        row_(row - 1),
        column_(column - 1),
        names_(names) {
    // Only spares the first few reallocations; the limit on depth is kDeepest, checked in Push().
    stack_.reserve(8);
  }

  TFormulaText Run() {
    while (at_ < end_ && fault_ == TFormulaFault::kNone) Token();
    // Well-formed tokens leave exactly one value. Two operands with no operator after them leave
    // two, and tokens made up of attributes alone may leave none.
    if (fault_ == TFormulaFault::kNone && stack_.size() != 1) {
      Damaged(stack_.empty()
                  ? "the tokens give no value"
                  : "the tokens leave " + std::to_string(stack_.size()) + " values, not one");
    }
    // tMissArg pushes an empty text, which makes sense only between a call's commas. Alone it
    // would give an empty formula. back() is valid here because the check above has already set a
    // fault for any size but one.
    if (fault_ == TFormulaFault::kNone && stack_.back().text.empty())
      Damaged("the formula is only a missing argument");
    TFormulaText result;
    result.fault = fault_;
    if (fault_ == TFormulaFault::kNone) {
      result.text = std::move(stack_.back().text);
    } else {
      result.problem = std::move(problem_);
    }
    return result;
  }

 private:
  // Run() calls this only while bytes remain, so the id is read without a check. The bytes that
  // belong to a token are read through Take(), which does check.
  void Token() {
    const std::uint8_t id = *at_++;
    // Drops the class bits and sets bit 5: 0x24, 0x44 and 0x64 are all tRef, since & 0x1F leaves
    // 0x04 and | 0x20 makes it 0x24. The class does not affect the text.
    if (id >= kTokArray) return Classed(id, static_cast<std::uint8_t>((id & 0x1F) | 0x20));
    // kBinary must stay in token order, with one entry for each id from 0x03 to 0x11: 0x05 picks
    // entry 2, "*".
    if (id >= kTokAdd && id <= kTokRange) return Binary(kBinary[id - kTokAdd]);
    switch (id) {
      case kTokUplus: return Prefix("+");
      case kTokUminus: return Prefix("-");
      case kTokPercent: return Percent();
      case kTokParen: return Paren();
      // The empty text keeps the argument's place, so that IF with its second argument left out
      // becomes "IF(A1,,2)".
      case kTokMissArg: return Push("", kOperand);
      case kTokStr: return String();
      case kTokAttr: return Attr();
      case kTokErr: return Error();
      case kTokBool: return Bool();
      case kTokInt: return Int();
      case kTokNum: return Num();
      case kTokExp: return PartOf("an array formula");
      case kTokTbl: return PartOf("a table of multiple operations");
      case kTokSheet:
      case kTokEndSheet: return NotCarried("an external reference");
      default: return Damaged("unknown token " + Hex(id));
    }
  }

  // Tokens of a class (reference, value, array), by their base id.
  void Classed(std::uint8_t id, std::uint8_t base) {
    switch (base) {
      case kTokFunc: return Func();
      case kTokFuncVar: return FuncVar();
      case kTokRef: return Ref(false);
      case kTokRefN: return Ref(true);
      case kTokArea: return Area(false);
      case kTokAreaN: return Area(true);
      case kTokRefErr: return Deleted(3, "a deleted reference");
      case kTokAreaErr: return Deleted(6, "a deleted area");
      case kTokArray: return ArrayConstant();
      case kTokName: return Name();
      case kTokMemArea:
      case kTokMemErr:
      case kTokMemNoMem: return StoredSubexpression(4);
      case kTokMemFunc: return StoredSubexpression(1);
      default: return Damaged("unknown token " + Hex(id));
    }
  }

  // tExp, tTbl: row of the range's first cell (word), its column (byte)
  void PartOf(std::string_view what) {
    // The cell holds only a pointer to the formula, so there is no text to give even when the
    // token is whole. AnchorOf() reads the same three bytes for a caller that wants to find the
    // formula.
    if (Take(3, "the place of ", what) != nullptr) NotCarried("part of " + std::string(what));
  }

  // tMemArea, tMemErr, tMemNoMem: 4 bytes; tMemFunc: 1 byte (the size of
  // the subexpression whose tokens follow, read as any others)
  void StoredSubexpression(std::size_t size) { Take(size, "a stored subexpression"); }

  // tArray: unused (7 bytes); its values follow the tokens
  void ArrayConstant() {
    if (Take(7, "an array constant") != nullptr) NotCarried("an array constant");
  }

  // tName: index of the NAME record (word, 1-based), unused (5 bytes)
  void Name() {
    const std::uint8_t* field = Take(7, "a name");
    if (field == nullptr) return;
    // The index is 1-based: with three names, 3 reads names_[2], while 0 and 4 are refused. The
    // span must therefore keep the order of the NAME records with none left out, or formulas would
    // silently get another name.
    const std::uint16_t index = record::DecodeWord(field);
    if (index == 0 || index > names_.size()) {
      return NotCarried("the name of index " + std::to_string(index) +
                        ", which no NAME record defines");
    }
    const TDefinedName& name = names_[index - 1];
    // Tested before the spelling, because a built-in name may be stored as a one-byte code;
    // XlsxNameOf() turns it into words for the problem text.
    if (name.builtIn) return NotCarried("the built-in name " + XlsxNameOf(name));
    if (name.function) {
      return NotCarried("the name " + name.name + " of a macro sheet's function or command");
    }
    if (!Spellable(name.name)) {
      return NotCarried("the name \"" + name.name + "\", which an .xlsx formula cannot spell");
    }
    Push(name.name, kOperand);
  }

  // A name an .xlsx formula reads as that name: a letter, '_' or '\'
  // first, then letters, digits, '_', '.' and '\'; not a cell's address.
  static bool Spellable(std::string_view name) {
    // Bytes from 0x80 up count as letters, whatever the character set. Taking the parameter as
    // unsigned char makes that comparison work where char is signed.
    const auto letter = [](unsigned char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
    };
    const auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    if (name.empty() || !(letter(name[0]) || name[0] == '_' || name[0] == '\\')) return false;
    for (const unsigned char c : name)
      if (!(letter(c) || digit(c) || c == '_' || c == '.' || c == '\\')) return false;
    // One to three leading letters followed by nothing but digits read as a cell: "AB12" and
    // "TAX2024" are refused, while "ABCD1" and "A1B" pass. Three is the limit because .xlsx
    // columns run to XFD, so a name that was no address in this layout can be one there.
    std::size_t letters = 0;
    while (letters < name.size() && letter(name[letters])) ++letters;
    const bool address =
        letters > 0 && letters <= 3 && letters < name.size() &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(letters), name.end(), digit);
    // These two would be read as boolean constants instead of names.
    return !address && name != "TRUE" && name != "FALSE";
  }

  // tParen: nothing
  void Paren() {
    // Parentheses the formula was written with are tokens of their own and are kept. Marking the
    // result kOperand stops a later operator from adding a second pair: 1, 2, +, tParen, 3, *
    // gives "(1+2)*3".
    if (!Need(1, "parentheses")) return;
    TTerm& term = stack_.back();
    term.text = "(" + term.text + ")";
    term.binding = kOperand;
  }

  // tUplus, tUminus: nothing
  void Prefix(const char* sign) {
    if (!Need(1, "a sign")) return;
    TTerm& term = stack_.back();
    // The operand is wrapped when it binds looser than a sign: "A1+B1" becomes "-(A1+B1)". A
    // signed operand binds equally and stays bare, giving "--A1".
    term.text = sign + Wrapped(term, kUnary, false);
    term.binding = kUnary;
  }

  // tPercent: nothing
  void Percent() {
    if (!Need(1, "a percent sign")) return;
    TTerm& term = stack_.back();
    // A sign binds looser than "%", so "-A1" becomes "(-A1)%".
    term.text = Wrapped(term, kPercentSign, false) + "%";
    term.binding = kPercentSign;
  }

  // tAdd .. tRange: nothing
  void Binary(const TBinary& op) {
    if (!Need(2, "the operator \"", op.text, "\"")) return;
    // The right operand was pushed last, so it comes off first. It is moved out before the pop
    // destroys its slot; `left` then refers to the new top, which is overwritten with the result,
    // so no Push() is needed.
    TTerm right = std::move(stack_.back());
    stack_.pop_back();
    TTerm& left = stack_.back();
    std::string text;
    // The 6 is the most that can be added: two pairs of parentheses and an operator of two
    // characters.
    text.reserve(left.text.size() + right.text.size() + 6);
    AppendWrapped(text, left, op.binding, false);
    text += op.text;
    // On the right an equal binding is wrapped too, since these operators group from the left: 1,
    // 2, 3, -, - gives "1-(2-3)", while 1, 2, -, 3, - gives "1-2-3".
    AppendWrapped(text, right, op.binding, true);
    left.text = std::move(text);
    left.binding = op.binding;
  }

  // tStr: length (byte), characters
  void String() {
    const std::uint8_t* length = Take(1, "a text constant");
    if (length == nullptr) return;
    const std::uint8_t* chars = Take(*length, "a text constant");
    if (chars == nullptr) return;
    std::string text = "\"";
    // A quote inside the constant is doubled, as formula syntax needs: a"b becomes "a""b". Other
    // bytes are copied as they are, with no change of character set. A length of 0 skips the loop
    // and gives "".
    for (const std::uint8_t* c = chars; c < chars + *length; ++c) {
      if (*c < 0x20 || *c == 0x7F) return NotCarried("a text constant with a control character");
      if (*c == '"') text += '"';
      text += static_cast<char>(*c);
    }
    Push(text + "\"", kOperand);
  }

  // tErr: error code (byte)
  void Error() {
    const std::uint8_t* code = Take(1, "an error constant");
    if (code == nullptr) return;
    // A code without a name means the bytes are wrong, not that .xlsx lacks the error, hence
    // Damaged().
    const std::optional<std::string_view> name = ErrorName(*code);
    if (!name) return Damaged("the error constant " + std::to_string(*code) + " names no error");
    Push(std::string(*name), kOperand);
  }

  // tBool: value (byte)
  void Bool() {
    const std::uint8_t* value = Take(1, "a boolean constant");
    if (value != nullptr) Push(*value != 0 ? "TRUE" : "FALSE", kOperand);
  }

  // tInt: value (word)
  void Int() {
    const std::uint8_t* value = Take(2, "an integer constant");
    if (value != nullptr) Push(std::to_string(record::DecodeWord(value)), kOperand);
  }

  // tNum: value (IEEE double)
  void Num() {
    const std::uint8_t* value = Take(8, "a number constant");
    if (value == nullptr) return;
    const double number = record::DecodeDouble(value);
    // An infinity or NaN has no written form in a formula.
    if (!std::isfinite(number)) return NotCarried("a number constant no spreadsheet holds");
    // The text of a negative number begins with "-", so it binds as a signed operand: -5 followed
    // by tPercent gives "(-5)%".
    Push(NumberConstant(number), number < 0 ? kUnary : kOperand);
  }

  // tAttr: options (byte), data (byte); choose: then data + 1 offsets (bytes)
  void Attr() {
    const std::uint8_t* attr = Take(2, "an attribute");
    if (attr == nullptr) return;
    const std::uint8_t options = attr[0];
    // The jump offsets serve evaluation and add nothing to the text, but they must be stepped over
    // or they would be read as tokens. A data byte of 3 skips 4 bytes.
    if ((options & kAttrChoose) != 0 && Take(std::size_t{attr[1]} + 1, "CHOOSE's jumps") == nullptr)
      return;
    if ((options & kAttrAssign) != 0) return NotCarried("an assignment of a macro sheet");
    // A SUM of one argument can be stored as this attribute with no function token, so the call is
    // written here. Attributes with none of the three tested bits leave the stack as it is.
    if ((options & kAttrSum) != 0) Call("SUM", 1);
  }

  // tFunc: function index (byte)
  void Func() {
    const std::uint8_t* index = Take(1, "a function");
    if (index == nullptr) return;
    const TFunction* function = Known(*index);
    if (function == nullptr) return;
    // The token has no count, so the table must supply it: SIN takes one value off the stack, but
    // for COUNT, 0 to 30, the number cannot be known.
    if (function->least != function->most) {
      return Damaged(std::string(function->name) +
                     " takes a varying number of arguments, but its token gives none");
    }
    Call(function->name, function->least);
  }

  // tFuncVar: argument count (byte; bit 7 a prompt), function index (byte)
  void FuncVar() {
    const std::uint8_t* call = Take(2, "a function");
    if (call == nullptr) return;
    // Bit 7 is masked off because it is not part of the count: 0x83 means three arguments.
    const unsigned count = call[0] & 0x7FU;
    const TFunction* function = Known(call[1]);
    if (function == nullptr) return;
    // Checked before Call(), so a wrong count is reported as such instead of taking values that
    // belong to an outer expression. A function with a fixed count is accepted here as well when
    // the count matches.
    if (count < function->least || count > function->most) {
      return Damaged(std::string(function->name) + " given " + std::to_string(count) +
                     " arguments, takes " + std::to_string(function->least) +
                     (function->least == function->most ? std::string()
                                                        : " to " + std::to_string(function->most)));
    }
    Call(function->name, count);
  }

  // tRef, tRefN: row (word: bit 15 row relative, bit 14 column relative), column (byte)
  void Ref(bool offsets) {
    const std::uint8_t* ref = Take(3, "a reference");
    if (ref != nullptr) Push(Place(record::DecodeWord(ref), ref[2], offsets), kOperand);
  }

  // tArea, tAreaN: first row, last row (words as tRef's), first column, last column (bytes)
  void Area(bool offsets) {
    const std::uint8_t* area = Take(6, "an area");
    if (area == nullptr) return;
    const std::uint16_t first = record::DecodeWord(area);
    const std::uint16_t last = record::DecodeWord(area + 2);
    // The mask removes the two relative flags and leaves rows 0 to 16383. Written out, such an
    // area would stop at row 16384 and no longer be a whole column of an .xlsx sheet. Offset areas
    // skip both tests because their fields can be distances, not places.
    if (!offsets && (first & 0x3FFF) == 0 && (last & 0x3FFF) == kRows - 1)
      return NotCarried("a whole column, which .xlsx makes longer");
    if (!offsets && area[4] == 0 && area[5] == kColumns - 1)
      return NotCarried("a whole row, which .xlsx makes wider");
    Push(Place(first, area[4], offsets) + ":" + Place(last, area[5], offsets), kOperand);
  }

  // A cell's place: "$" before what is absolute; offsets (tRefN, tAreaN)
  // count from the formula's own cell, wrapping round the sheet.
  std::string Place(std::uint16_t rowField, std::uint8_t columnField, bool offsets) const {
    // The flags for both row and column sit in the row word: 0xC000 with column 2 gives "C1", and
    // 0x0000 gives "$C$1".
    const bool rowRelative = (rowField & 0x8000) != 0;
    const bool columnRelative = (rowField & 0x4000) != 0;
    std::int32_t row = rowField & 0x3FFF;
    std::int32_t column = columnField;
    // Offsets from 8192 up are negative: 16383 is -1. From row_ 0 that gives (0 - 1 + 16384) %
    // 16384 = 16383, the sheet's last row. Adding kRows first matters because % of a negative
    // number is negative in C++.
    if (offsets && rowRelative)
      row = (row_ + (row >= kRows / 2 ? row - kRows : row) + kRows) % kRows;
    // The column offset is a signed byte: 0xFF is -1, which from column_ 0 wraps to 255, "IV".
    if (offsets && columnRelative)
      column = (column_ + static_cast<std::int8_t>(columnField) + kColumns) % kColumns;
    // Appended piece by piece: "literal" + std::string&& trips a false
    // -Wrestrict of g++ 12 in optimized builds.
    std::string place;
    if (!columnRelative) place += '$';
    place += ColumnLetters(column);
    if (!rowRelative) place += '$';
    place += std::to_string(row + 1);
    return place;
  }

  // Null means the fault is already recorded, so a caller just returns.
  const TFunction* Known(std::uint8_t index) {
    const TFunction* function = kFunctionByIndex[index];
    if (function == nullptr) {
      NotCarried(index == 255 ? std::string("a call of a macro or add-in function")
                              : "the function of index " + std::to_string(index) +
                                    ", which sheets do not have (a macro sheet's or unknown)");
    }
    return function;
  }

  // Replaces the top `count` terms with the call of `name` on them.
  void Call(const char* name, std::size_t count) {
    // A count of 0 passes even on an empty stack, which is how "PI()" is written.
    if (!Need(count, name, "'s arguments")) return;
    std::string text = name;
    text += '(';
    // Arguments were pushed in order, so the first lies deepest and the loop runs upward from it.
    for (std::size_t i = stack_.size() - count; i < stack_.size(); ++i) {
      if (i != stack_.size() - count) text += ',';
      // A union is one argument only in parentheses.
      const TTerm& argument = stack_[i];
      // The union operator is itself a comma, so without the parentheses SUM of the one union
      // A1,B1 would turn into a call with two arguments; it is written "SUM((A1,B1))".
      if (argument.binding == kUnion) text += '(';
      text += argument.text;
      if (argument.binding == kUnion) text += ')';
    }
    text += ')';
    // The arguments are dropped only after their text has been copied, and before the push, so
    // that the result takes their place.
    stack_.resize(stack_.size() - count);
    Push(std::move(text), kOperand);
  }

  // For Prefix() and Percent(), which assign the result to the same term's text and so need a
  // separate string to build it in.
  static std::string Wrapped(const TTerm& term, TBinding binding, bool right) {
    std::string text;
    AppendWrapped(text, term, binding, right);
    return text;
  }
  // `term` appended to `text` as an operand of an operator of `binding`,
  // on its right or left: in parentheses when it binds looser.
  static void AppendWrapped(std::string& text, const TTerm& term, TBinding binding, bool right) {
    const bool loose = right ? term.binding <= binding : term.binding < binding;
    if (!loose || term.binding == kOperand) {
      text += term.text;
      return;
    }
    text += '(';
    text += term.text;
    text += ')';
  }

  // The next `count` bytes, or nothing when the tokens end first.
  // What they hold is said in words only when they end first.
  const std::uint8_t* Take(std::size_t count, std::string_view what, std::string_view more = {}) {
    // Compares what is left with `count` rather than moving the pointer first, so that no pointer
    // past the end is ever formed.
    if (static_cast<std::size_t>(end_ - at_) < count) {
      Damaged("the tokens end inside " + std::string(what) + std::string(more));
      return nullptr;
    }
    // Points into the caller's bytes and stays valid after later calls, which only move at_;
    // Attr() relies on this when it skips the jumps.
    const std::uint8_t* taken = at_;
    at_ += count;
    return taken;
  }

  // tRefErr: row (word), column (byte); tAreaErr: as tArea
  void Deleted(std::size_t count, std::string_view what) {
    // The stored place is stepped over unread, and an area becomes a single #REF! as well, not one
    // for each corner.
    if (Take(count, what) != nullptr) Push("#REF!", kOperand);
  }

  // The words for what needs them, in parts, joined only on a failure.
  bool Need(std::size_t count, std::string_view what, std::string_view more = {},
            std::string_view end = {}) {
    // Only checks; taking the values off the stack is left to the caller, which must stop when
    // this gives false.
    if (stack_.size() >= count) return true;
    Damaged(std::string(what) + std::string(more) + std::string(end) +
            " without enough values before them");
    return false;
  }

  void Push(std::string text, TBinding binding) {
    // Bounds the memory that a long run of operand tokens can take. At 256 values the next one is
    // refused and the stack is left unchanged.
    if (stack_.size() == kDeepest) {
      return Damaged("the tokens hold more than " + std::to_string(kDeepest) + " values at once");
    }
    stack_.push_back({std::move(text), binding});
  }

  // kDamaged is for tokens that break the layout's own rules, kNotCarried for readable ones whose
  // meaning this conversion does not write as .xlsx text.
  void Damaged(std::string problem) { Fault(TFormulaFault::kDamaged, std::move(problem)); }
  void NotCarried(std::string problem) { Fault(TFormulaFault::kNotCarried, std::move(problem)); }
  void Fault(TFormulaFault fault, std::string problem) {
    // A second fault would replace the first, so methods return as soon as one is set. Moving at_
    // to the end keeps further tokens from being read.
    fault_ = fault;
    problem_ = std::move(problem);
    at_ = end_;
  }

  static std::string Hex(std::uint8_t id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("0x") + kHex[id >> 4] + kHex[id & 15U];
  }

  const std::uint8_t* at_;
  const std::uint8_t* const end_;
  const std::int32_t row_, column_;  // 0-based
  // Entry i is the name that tokens call i + 1.
  const std::span<const TDefinedName> names_;
  std::vector<TTerm> stack_;
  TFormulaFault fault_ = TFormulaFault::kNone;
  std::string problem_;
};

}  // namespace

// `row` and `column` are the 1-based place of the formula's cell. They affect the text only
// through tRefN and tAreaN tokens with relative parts.
TFormulaText DecompileFormula(std::string_view tokens, std::int32_t row, std::int32_t column,
                              std::span<const TDefinedName> names) {
  return TDecompiler(tokens, row, column, names).Run();
}

TFormulaText FormulaOf(const TCell& cell, std::span<const TDefinedName> names) {
  // A cell without a formula is reported as kNotCarried, so a caller that wants to tell it from a
  // formula that could not be written must look at cell.formula.
  if (!cell.formula) return {{}, TFormulaFault::kNotCarried, "the cell holds no formula"};
  return DecompileFormula(cell.tokens, cell.row, cell.column, names);
}

std::optional<TFormulaAnchor> AnchorOf(std::string_view tokens) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(tokens.data());
  // The length is tested first, so in[0] is not read from empty tokens. Ordinary formulas and
  // cut-off tokens both give nullopt.
  if (tokens.size() < 4 || (in[0] != kTokExp && in[0] != kTokTbl)) return std::nullopt;
  // The stored place is 0-based and the anchor 1-based: row word 4 and column byte 2 give row 5,
  // column 3. The first member is true for a table and false for an array formula.
  return TFormulaAnchor{in[0] == kTokTbl, record::DecodeWord(in + 1) + 1, in[3] + 1};
}

}  // namespace excels

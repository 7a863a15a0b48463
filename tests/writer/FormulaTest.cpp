// Formula tokens of the BIFF2 layout turned into .xlsx formula text.
#include "excels/Formula.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "excels/XlsReader.h"

namespace excels {
namespace {

using TBytes = std::vector<std::uint8_t>;

// The view points into the vector's own bytes and copies nothing, so the vector has to outlive it.
// The callers pass a named vector or a case's tokens, never a temporary.
std::string_view View(const TBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Token builders, each as the file lays it out.
TBytes Int(std::uint16_t value) {
  // The low byte comes first: Int(65535) is 1E FF FF and Int(2) is 1E 02 00.
  return {0x1E, static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}
TBytes Num(double value) {
  // Round brackets make nine bytes that all hold 0x1F. The copy then overwrites the last eight
  // with the double, in the host's byte order, and leaves the first byte as the token's id.
  TBytes bytes(9, 0x1F);
  std::memcpy(bytes.data() + 1, &value, 8);
  return bytes;
}
// tRef: row with relative flags (bit 15 row, bit 14 column), column byte
TBytes Ref(std::uint16_t row, std::uint8_t column, bool rowRelative = true,
           bool columnRelative = true, std::uint8_t id = 0x44) {
  // The row takes the low 14 bits and the flags the two above, so a row past 16383 would run into
  // the flags. Ref(2, 2, false, true) makes 0x4002, stored as 44 02 40 02, and reads as C$3: the
  // row is absolute and the column relative.
  const auto field =
      static_cast<std::uint16_t>(row | (rowRelative ? 0x8000 : 0) | (columnRelative ? 0x4000 : 0));
  return {id, static_cast<std::uint8_t>(field), static_cast<std::uint8_t>(field >> 8), column};
}
TBytes Area(std::uint16_t firstRow, std::uint16_t lastRow, std::uint8_t firstColumn,
            std::uint8_t lastColumn, std::uint8_t id = 0x25) {
  // 0xC000 sets both relative flags, so the areas built here read without dollar signs. Both rows
  // come before both columns: Area(0, 2, 0, 1) is 25 00 C0 02 C0 00 01, which reads as A1:B3.
  const auto first = static_cast<std::uint16_t>(firstRow | 0xC000);
  const auto last = static_cast<std::uint16_t>(lastRow | 0xC000);
  return {id,
          static_cast<std::uint8_t>(first),
          static_cast<std::uint8_t>(first >> 8),
          static_cast<std::uint8_t>(last),
          static_cast<std::uint8_t>(last >> 8),
          firstColumn,
          lastColumn};
}
TBytes Str(const std::string& text) {
  // The length is one byte, so a text of more than 255 characters would get a length that does not
  // fit its bytes. Str("x") is 17 01 78, and an empty text is still two bytes, 17 00.
  TBytes bytes{0x17, static_cast<std::uint8_t>(text.size())};
  for (const char c : text) bytes.push_back(static_cast<std::uint8_t>(c));
  return bytes;
}

// Puts the parts end to end in the order given, which is the order the tokens are evaluated in. A
// part such as {0x05} is a vector of one byte with the value 5, not of five zero bytes, because a
// braced list prefers the initializer-list constructor.
TBytes Join(std::initializer_list<TBytes> parts) {
  TBytes joined;
  for (const TBytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

struct TTextCase {
  const char* what;
  TBytes tokens;
  std::string text;
};

// The formula cell is C5 (row 5, column 3) throughout.
TEST(FormulaTest, TokensGiveText) {
  // The tokens are postfix, so operands wait until an operator takes them: A1, A2, 2, then 0x05
  // makes A2*2 and 0x03 makes A1+A2*2. Parentheses that are not stored come from the binding: 1,
  // 2, 3 with two minus tokens must give 1-(2-3), since 1-2-3 means something else. A union gets
  // its own parentheses inside SUM, or its comma would split the arguments. The tokens 0x2C, 0x4C
  // and 0x2D hold offsets from the cell: row 0x3FFF and column 0xFF are one back, so C5 gives B4,
  // while offsets 1 and 2 give E6.
  const TTextCase cases[] = {
      {"the issue's =A1+A2*2", Join({Ref(0, 0), Ref(1, 0), Int(2), {0x05}, {0x03}}), "A1+A2*2"},
      {"subtract, divide, power, concatenate",
       Join({Int(1), Int(2), {0x04}, Int(3), {0x06}, Int(4), {0x07}, Str("x"), {0x08}}),
       "((1-2)/3)^4&\"x\""},
      {"comparisons", Join({Int(1), Int(2), {0x09}, Int(3), {0x0A}, Int(4), {0x0B}}), "1<2<=3=4"},
      {"more comparisons", Join({Int(1), Int(2), {0x0C}, Int(3), {0x0D}, Int(4), {0x0E}}),
       "1>=2>3<>4"},
      {"right operand of the same binding", Join({Int(1), Int(2), Int(3), {0x04}, {0x04}}),
       "1-(2-3)"},
      {"range, intersection, union inside a function",
       Join({Ref(0, 0), Ref(2, 1), {0x11}, Ref(1, 0), {0x0F}, Ref(3, 3), {0x10}, {0x22, 1, 4}}),
       "SUM((A1:B3 A2,D4))"},
      {"unary plus, minus, percent", Join({Int(5), {0x14}, {0x13}, Int(2), {0x12}, {0x05}}),
       "-5%*+2"},
      {"minus of a power keeps its parentheses", Join({Int(2), Int(2), {0x07}, {0x13}}), "-(2^2)"},
      {"parentheses as stored", Join({Int(1), Int(2), {0x03}, {0x15}, Int(3), {0x05}}), "(1+2)*3"},
      {"missing argument", Join({Ref(0, 0), {0x16}, Int(1), {0x22, 3, 1}}), "IF(A1,,1)"},
      {"text with a doubled quote", Str("say \"hi\""), "\"say \"\"hi\"\"\""},
      {"empty text", Str(""), "\"\""},
      {"booleans", Join({{0x1D, 1}, {0x1D, 0}, {0x22, 2, 36}}), "AND(TRUE,FALSE)"},
      {"errors", Join({{0x1C, 0x07}, {0x1C, 0x2A}, {0x22, 2, 37}}), "OR(#DIV/0!,#N/A)"},
      {"integer", Int(65535), "65535"},
      {"number, shortest exact", Num(0.1), "0.1"},
      {"number with exponent", Num(1e300), "1E+300"},
      {"absolute and mixed references",
       Join({Ref(0, 0, false, false),
             Ref(1, 1, true, false),
             {0x03},
             Ref(2, 2, false, true),
             {0x03}}),
       "$A$1+$B2+C$3"},
      {"last row and column", Ref(16383, 255), "IV16384"},
      {"area, classed as value and as array", Join({Area(0, 2, 0, 1, 0x45), {0x41, 0x04 + 0x14}}),
       "ABS(A1:B3)"},
      {"sum attribute", Join({Area(0, 2, 0, 0), {0x19, 0x10, 0}}), "SUM(A1:A3)"},
      {"volatile, if, goto and space attributes",
       Join({{0x19, 0x01, 0},
             Ref(2, 0),
             Int(5),
             {0x0D},
             {0x19, 0x02, 5},
             Str("big"),
             {0x19, 0x08, 7},
             Str("small"),
             {0x19, 0x40, 0},
             {0x19, 0x08, 2},
             {0x22, 3, 1}}),
       "IF(A3>5,\"big\",\"small\")"},
      {"choose attribute and its jumps",
       Join({Int(2), {0x19, 0x04, 2, 4, 9, 14}, Int(10), {0x19, 0x08, 1}, Int(20), {0x22, 3, 100}}),
       "CHOOSE(2,10,20)"},
      {"fixed-count function", Join({Ref(0, 0), Int(3), {0x05}, Int(0), {0x41, 27}}),
       "ROUND(A1*3,0)"},
      {"prompt bit of a variable count", Join({Int(1), {0x42, 0x81, 4}}), "SUM(1)"},
      {"deleted reference and area", Join({{0x2A, 0, 0, 0}, {0x2B, 0, 0, 0, 0, 0, 0}, {0x03}}),
       "#REF!+#REF!"},
      {"relative reference of a name, back and on",
       Join({Ref(0x3FFF, 0xFF, true, true, 0x2C), Ref(1, 2, true, true, 0x4C), {0x03}}), "B4+E6"},
      {"relative area of a name", Join({{0x2D, 0x00, 0xC0, 0x01, 0xC0, 0, 1}, {0x22, 1, 4}}),
       "SUM(C5:D6)"},
      {"stored subexpressions read through",
       Join({{0x29, 3},
             Ref(0, 0),
             {0x26, 0, 0, 0, 3},
             {0x27, 0, 0, 0, 3},
             {0x28, 0, 0, 0, 3},
             Int(1),
             {0x03}}),
       "A1+1"},
  };
  for (const TTextCase& c : cases) {
    // Row 5 and column 3, both 1-based, matter to the tokens that hold offsets. A plain reference
    // already names its cell, so Ref(0, 0) gives A1 here too.
    const TFormulaText got = DecompileFormula(View(c.tokens), 5, 3);
    EXPECT_EQ(got.fault, TFormulaFault::kNone) << c.what << ": " << got.problem;
    EXPECT_EQ(got.text, c.text) << c.what;
  }
}

struct TFaultCase {
  const char* what;
  TBytes tokens;
  TFormulaFault fault;
  std::string problem;
};

TEST(FormulaTest, FaultsAreNamed) {
  // Damaged tokens do not hold together, while those not carried are well formed but have no
  // counterpart in the text. The same token can be either: 0x01 with its three bytes of place is
  // part of an array formula and not carried, but with two bytes it is damaged.
  const auto damaged = TFormulaFault::kDamaged;
  const auto notCarried = TFormulaFault::kNotCarried;
  TBytes deep;
  // Each round adds one boolean constant of two bytes and nothing takes the values off again, so
  // 300 of them pass the limit of 256 values held at once.
  for (int i = 0; i < 300; ++i) deep.insert(deep.end(), {0x1D, 1});
  // The counts in the messages follow from the tokens: two integers with no operator leave 2
  // values, and IF called with one argument is told it takes 2 to 3. A whole column ends at row
  // index 16383, the last row of this layout. An .xlsx sheet has more rows, so A1:A16384 would no
  // longer be the whole column there, and the area is refused instead of being narrowed without
  // notice.
  const TFaultCase cases[] = {
      {"no tokens", {}, damaged, "the tokens give no value"},
      {"two values left", Join({Int(1), Int(2)}), damaged, "the tokens leave 2 values, not one"},
      {"only a missing argument", {0x16}, damaged, "the formula is only a missing argument"},
      {"ends inside a number", {0x1F, 0, 0}, damaged, "the tokens end inside a number constant"},
      {"ends inside a text", {0x17, 5, 'a'}, damaged, "the tokens end inside a text constant"},
      {"ends inside a reference", {0x44, 0}, damaged, "the tokens end inside a reference"},
      {"ends inside choose's jumps", Join({Int(1), {0x19, 0x04, 3, 0}}), damaged,
       "the tokens end inside CHOOSE's jumps"},
      {"operator underflows", Join({Int(1), {0x03}}), damaged,
       "the operator \"+\" without enough values before them"},
      {"function underflows", Join({Int(1), {0x22, 3, 1}}), damaged,
       "IF's arguments without enough values before them"},
      {"overflow", deep, damaged, "the tokens hold more than 256 values at once"},
      {"unknown token", {0x18}, damaged, "unknown token 0x18"},
      {"unknown classed token", {0x3F}, damaged, "unknown token 0x3F"},
      {"error constant of no error", {0x1C, 3}, damaged, "the error constant 3 names no error"},
      {"too few arguments", Join({Int(1), {0x22, 1, 1}}), damaged,
       "IF given 1 arguments, takes 2 to 3"},
      {"too many arguments", Join({Int(1), Int(1), Int(1), {0x22, 3, 27}}), damaged,
       "ROUND given 3 arguments, takes 2"},
      {"fixed token of a varying function", Join({Int(1), Int(1), {0x21, 1}}), damaged,
       "IF takes a varying number of arguments, but its token gives none"},
      {"macro-sheet function",
       {0x21, 53},
       notCarried,
       "the function of index 53, which sheets do not have (a macro sheet's or unknown)"},
      {"add-in call", Join({Int(1), {0x22, 1, 255}}), notCarried,
       "a call of a macro or add-in function"},
      {"external reference", {0x1A, 0, 0, 0, 0}, notCarried, "an external reference"},
      {"array formula", {0x01, 0, 0, 0}, notCarried, "part of an array formula"},
      {"table", {0x02, 0, 0, 0}, notCarried, "part of a table of multiple operations"},
      {"array formula cut",
       {0x01, 0, 0},
       damaged,
       "the tokens end inside the place of an array formula"},
      {"array constant", {0x60, 0, 0, 0, 0, 0, 0, 0}, notCarried, "an array constant"},
      {"name of no NAME record",
       {0x23, 1, 0, 0, 0, 0, 0, 0},
       notCarried,
       "the name of index 1, which no NAME record defines"},
      {"name cut", {0x23, 1, 0, 0}, damaged, "the tokens end inside a name"},
      {"stored subexpression alone", {0x29, 3}, damaged, "the tokens give no value"},
      {"stored subexpression cut",
       {0x26, 0, 0},
       damaged,
       "the tokens end inside a stored subexpression"},
      {"whole column", Area(0, 16383, 0, 0), notCarried,
       "a whole column, which .xlsx makes longer"},
      {"whole row", Area(0, 0, 0, 255), notCarried, "a whole row, which .xlsx makes wider"},
      {"infinite number", Num(1.0 / 0.0), notCarried, "a number constant no spreadsheet holds"},
      {"control character", Str("a\rb"), notCarried, "a text constant with a control character"},
      {"macro assignment", Join({Int(1), {0x19, 0x20, 0}}), notCarried,
       "an assignment of a macro sheet"},
  };
  for (const TFaultCase& c : cases) {
    const TFormulaText got = DecompileFormula(View(c.tokens), 1, 1);
    EXPECT_EQ(got.fault, c.fault) << c.what;
    EXPECT_EQ(got.problem, c.problem) << c.what;
    // A fault leaves the text empty even when part of the formula had already been put together,
    // so a caller cannot take half a formula for a whole one.
    EXPECT_EQ(got.text, "") << c.what;
  }
}

// The index is the byte a function token carries. Equal `least` and `most` mark a function with a
// fixed number of arguments, which the test below also calls through the token that has no count.
struct TFunctionCase {
  std::uint8_t index;
  const char* name;
  unsigned least, most;
};

// Every sheet function of the layout, with its argument counts there.
constexpr unsigned kMany = 30;
constexpr TFunctionCase kFunctionCases[] = {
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

// `count` arguments 1, then the call.
TBytes Call(unsigned count, TBytes call) {
  TBytes tokens;
  // The arguments come before the call, as the tokens are postfix. Each one is the integer 1 in
  // three bytes, so Call(2, {0x42, 2, 1}) is 1E 01 00 1E 01 00 42 02 01 and reads as IF(1,1).
  for (unsigned i = 0; i < count; ++i) tokens.insert(tokens.end(), {0x1E, 1, 0});
  tokens.insert(tokens.end(), call.begin(), call.end());
  return tokens;
}

// The text expected of Call's tokens: Text("IF", 2) is IF(1,1), and a count of 0 leaves empty
// parentheses, as in PI().
std::string Text(const char* name, unsigned count) {
  std::string text = std::string(name) + "(";
  for (unsigned i = 0; i < count; ++i) text += i == 0 ? "1" : ",1";
  return text + ")";
}

TEST(FormulaTest, EveryFunctionWithItsCounts) {
  // One flag for each value an index byte can have, set while the table is run through and read by
  // the last loop to find the indexes without a function.
  std::vector<bool> known(256);
  for (const TFunctionCase& f : kFunctionCases) {
    known[f.index] = true;
    for (const unsigned count : {f.least, f.most}) {
      // The token 0x42 gives the number of arguments in a byte of its own, before the index. Both
      // ends of the range must be accepted; where they are equal the same check simply runs twice.
      const TBytes tokens = Call(count, {0x42, static_cast<std::uint8_t>(count), f.index});
      EXPECT_EQ(DecompileFormula(View(tokens), 1, 1).text, Text(f.name, count)) << f.name;
    }
    if (f.least == f.most) {
      const TBytes tokens = Call(f.least, {0x41, f.index});
      EXPECT_EQ(DecompileFormula(View(tokens), 1, 1).text, Text(f.name, f.least)) << f.name;
    }
    // One argument too few and one too many. With a `least` of 0 the subtraction wraps round to
    // the largest unsigned value, which the next line leaves out. The limit there is 0x7F because
    // the count's top bit is the prompt bit and not part of the number.
    for (const unsigned count : {f.least - 1, f.most + 1}) {
      if (count > 0x7F) continue;  // below none
      const TBytes tokens = Call(count, {0x42, static_cast<std::uint8_t>(count), f.index});
      EXPECT_EQ(DecompileFormula(View(tokens), 1, 1).fault, TFormulaFault::kDamaged)
          << f.name << " with " << count;
    }
  }
  for (unsigned index = 0; index < 256; ++index) {
    if (known[index]) continue;
    // No argument stands before the call, so the refusal has to rest on the index alone. If the
    // missing values were looked at first, the fault could come out as damaged.
    const TBytes tokens = {0x21, static_cast<std::uint8_t>(index)};
    EXPECT_EQ(DecompileFormula(View(tokens), 1, 1).fault, TFormulaFault::kNotCarried) << index;
  }
}

// tName: index (word, 1-based), unused (5 bytes), of each class.
TBytes NameToken(std::uint16_t index, std::uint8_t id = 0x23) {
  // The token takes eight bytes, and all of them must be there even though the last five are
  // unused: cut short, it is damaged. The ids 0x43 and 0x63 are the same token in the value and
  // array classes.
  return {id, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8), 0, 0, 0, 0,
          0};
}

TEST(FormulaTest, NamesGiveTheirText) {
  // The vector counts from 0 and the tokens from 1: NameToken(1) finds names[0] and NameToken(6)
  // names[5]. With six names, 0 and 7 are the nearest indexes that find nothing.
  std::vector<TDefinedName> names(6);
  names[0].name = "Prices";
  names[1].name = "\x06";
  names[1].builtIn = true;
  names[2].name = "Auto_Open_Macro";
  names[2].function = true;
  // This has the shape of a cell reference, column AB and row 12, so written into a formula it
  // would be read as that cell and not as the name.
  names[3].name = "AB12";
  // The literal is split because a hex escape takes in as many hex digits as follow, and the e
  // after \xDF is one. The two bytes above 0x7F are expected to come out unchanged.
  names[4].name =
      "Gr\xFC\xDF"
      "e_2.x";
  names[5].name = "a b";
  const struct {
    const char* what;
    TBytes tokens;
    TFormulaFault fault;
    std::string textOrProblem;
  } cases[] = {
      {"a name in a function", Join({NameToken(1), {0x22, 1, 4}}), TFormulaFault::kNone,
       "SUM(Prices)"},
      {"of the value and array classes", Join({NameToken(1, 0x43), NameToken(5, 0x63), {0x03}}),
       TFormulaFault::kNone,
       "Prices+Gr\xFC\xDF"
       "e_2.x"},
      {"built-in", NameToken(2), TFormulaFault::kNotCarried, "the built-in name _xlnm.Print_Area"},
      {"a macro's", NameToken(3), TFormulaFault::kNotCarried,
       "the name Auto_Open_Macro of a macro sheet's function or command"},
      {"spelt as a cell", NameToken(4), TFormulaFault::kNotCarried,
       "the name \"AB12\", which an .xlsx formula cannot spell"},
      {"with a space", NameToken(6), TFormulaFault::kNotCarried,
       "the name \"a b\", which an .xlsx formula cannot spell"},
      {"past the last", NameToken(7), TFormulaFault::kNotCarried,
       "the name of index 7, which no NAME record defines"},
      {"index 0", NameToken(0), TFormulaFault::kNotCarried,
       "the name of index 0, which no NAME record defines"},
  };
  for (const auto& c : cases) {
    const TFormulaText got = DecompileFormula(View(c.tokens), 1, 1, names);
    EXPECT_EQ(got.fault, c.fault) << c.what;
    // One column of the table serves both outcomes: it is compared with the text where no fault is
    // expected and with the problem otherwise.
    EXPECT_EQ(c.fault == TFormulaFault::kNone ? got.text : got.problem, c.textOrProblem) << c.what;
  }
}

// Such a cell holds just the place of the array formula or table it belongs to: a row word and a
// column byte, both counted from 0. The anchor counts from 1, so FF 3F FF is row 16384 and column
// 256, the last cell of the layout. The id decides the kind, 0x01 for an array formula and 0x02
// for a table.
TEST(FormulaTest, AnchorOfAnArrayFormulaOrTable) {
  const struct {
    TBytes tokens;
    std::optional<TFormulaAnchor> anchor;
  } cases[] = {
      {{0x01, 4, 0, 2}, TFormulaAnchor{false, 5, 3}},
      {{0x02, 0xFF, 0x3F, 0xFF}, TFormulaAnchor{true, 16384, 256}},
      {{0x01, 4, 0}, std::nullopt},  // cut
      {Int(1), std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<TFormulaAnchor> got = AnchorOf(View(c.tokens));
    // This has to stop the test on a mismatch, since the lines below look into both optionals.
    // Where both are empty, the case is done.
    ASSERT_EQ(got.has_value(), c.anchor.has_value());
    if (!got) continue;
    EXPECT_EQ(got->table, c.anchor->table);
    EXPECT_EQ(got->row, c.anchor->row);
    EXPECT_EQ(got->column, c.anchor->column);
  }
}

TEST(FormulaTest, CellsOfAFileKeepTheirTokens) {
  // FORMULA records: cell header, result, flags, tokens; one with a text result.
  const TBytes sum = Join({Area(0, 2, 0, 0), {0x19, 0x10, 0}});
  // The length is passed because the literal contains zero bytes and would otherwise end at the
  // first one.
  std::string file("\x09\x00\x04\x00\x00\x00\x10\x00", 8);
  // Appends one FORMULA record to `file`, which it captures by reference, so the records land in
  // the order of the calls.
  const auto formula = [&](std::uint16_t row, const TBytes& result, const TBytes& tokens) {
    // The row's high byte, the column's high byte and the three attribute bytes are zero. The
    // column's low byte is 1, so the formulas stand in the second column, which the sheet counts
    // as 2.
    TBytes body = {static_cast<std::uint8_t>(row), 0, 1, 0, 0, 0, 0};
    body.insert(body.end(), result.begin(), result.end());
    body.push_back(0);
    body.push_back(static_cast<std::uint8_t>(tokens.size()));
    body.insert(body.end(), tokens.begin(), tokens.end());
    // The body's length is written as one byte and a zero, which holds while the body stays under
    // 256 bytes. For the sum it is 7 + 8 + 1 + 1 + 10 = 27.
    file += std::string("\x06\x00", 2) + static_cast<char>(body.size()) + '\0';
    file += View(body);
  };
  // Read from the low byte up, the eight bytes are the double 6.0.
  formula(0, {0, 0, 0, 0, 0, 0, 0x18, 0x40}, sum);
  // FF FF in the last two bytes says that the result is no number, and the zero in the first byte
  // that it is a text, which follows in a record of its own.
  formula(1, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, Str("ab"));
  // Split so that the escape \x02 does not take the letters a and b for further hex digits. The 7
  // bytes are the header of 4, the text's length and its two letters.
  file += std::string(
      "\x07\x00\x03\x00\x02"
      "ab",
      7);
  file += std::string("\x0A\x00\x00\x00", 4);
  const TSheet sheet = InspectSheet(file);
  ASSERT_EQ(sheet.state, TSheetState::kComplete) << sheet.problem;
  ASSERT_EQ(sheet.cells.size(), 2u);
  EXPECT_EQ(FormulaOf(sheet.cells[0]).text, "SUM(A1:A3)");
  EXPECT_EQ(sheet.cells[1].text, "ab");
  // The result and the formula are kept apart: the cell's text has no quotes, while its tokens
  // give the constant with them.
  EXPECT_EQ(FormulaOf(sheet.cells[1]).text, "\"ab\"");
  // Finding the cell by its place, row 1 and column 2 counted from 1, must give the same tokens as
  // taking it from the list.
  EXPECT_EQ(FormulaOf(sheet.CellAt(1, 2).value()).text, "SUM(A1:A3)");
}

}  // namespace
}  // namespace excels

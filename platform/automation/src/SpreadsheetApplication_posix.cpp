// Automation without COM: "Excel.Application" is served by objects of our
// own that hand the worksheet to LibreOffice Calc.
//
// The objects model just what a hand-off needs: the application with its
// workbooks collection and visibility, workbooks added empty or opened from
// a file, and their first sheet, which can be moved from an opened file
// into a new workbook. A new workbook that holds a file's sheet is shown,
// once the application is visible, as a new untitled document made from
// that file: `soffice --calc -n FILE`, which hands it to a running
// LibreOffice or starts one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Launch.h"
#include "platform/automation/Automation.h"

namespace platform::automation {
namespace {

constexpr const char* kSpreadsheetProgId = "Excel.Application";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

THResult Raise(TExcepInfo& exception, std::string description) {
  exception.Description = std::move(description);
  exception.Code = kEFail;
  return kDispEException;
}

struct TBook {
  // The file whose sheet this workbook holds; empty while it holds none.
  std::string file;
  bool opened = false;  // opened from `file` rather than added
  bool shown = false;
};

struct TApplicationState {
  std::string soffice;
  bool visible = false;
  std::vector<std::shared_ptr<TBook>> books;

  THResult Show(TBook& book, TExcepInfo& exception) {
    if (book.shown || book.opened || book.file.empty()) return kSOk;
    const int error = LaunchDetached(soffice, {"--calc", "-n", book.file});
    if (error != 0)
      return Raise(exception,
                   "Cannot start " + soffice + ": " + std::strerror(error));
    book.shown = true;
    return kSOk;
  }

  THResult ShowAll(TExcepInfo& exception) {
    for (const auto& book : books) {
      const THResult code = Show(*book, exception);
      if (code != kSOk) return code;
    }
    return kSOk;
  }
};

using TState = std::shared_ptr<TApplicationState>;
using TArgs = std::span<const TArgument>;

// One reference to one of our objects; members are numbered from 1 in the
// order of Members() and looked up without regard to case, as COM does.
class TObject : public TDispatch {
 public:
  explicit TObject(TState state) : state_(std::move(state)) {}

  THResult GetIDOfName(const std::string& name, TDispId& id) override {
    const std::span<const std::string_view> members = Members();
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (EqualsIgnoringCase(members[i], name)) {
        id = static_cast<TDispId>(i + 1);
        return kSOk;
      }
    }
    return kDispEUnknownName;
  }

  THResult Invoke(TDispId id, std::uint16_t flags, TArgs args,
                  TVariant* result, TExcepInfo& exception) override {
    if (id < 1 || static_cast<std::size_t>(id) > Members().size())
      return kDispEMemberNotFound;
    TVariant value;
    const THResult code = Call(id, flags, args, value, exception);
    if (code == kSOk && result != nullptr) *result = std::move(value);
    return code;
  }

  void Release() override { delete this; }

 protected:
  virtual ~TObject() = default;
  virtual std::span<const std::string_view> Members() const = 0;
  virtual THResult Call(TDispId id, std::uint16_t flags, TArgs args,
                        TVariant& result, TExcepInfo& exception) = 0;

  const TState& State() const { return state_; }

  static TVariant Reference(TObject* object) {
    return TVariant(TAutoRef(object));
  }

 private:
  TState state_;
};

constexpr std::uint16_t kMethodOrGet = kDispatchMethod | kDispatchPropertyGet;

bool Allows(std::uint16_t flags, std::uint16_t allowed) {
  return (flags & allowed) != 0;
}

// Checks the argument count and the kind of each argument.
template <typename... Kinds>
THResult CheckArgs(TArgs args) {
  if (args.size() != sizeof...(Kinds)) return kDispEBadParamCount;
  std::size_t i = 0;
  const bool kindsMatch = (std::holds_alternative<Kinds>(args[i++]) && ...);
  return kindsMatch ? kSOk : kDispETypeMismatch;
}

class TSheet final : public TObject {
 public:
  TSheet(TState state, std::shared_ptr<TBook> book)
      : TObject(std::move(state)), book_(std::move(book)) {}

 private:
  std::span<const std::string_view> Members() const override {
    static constexpr std::array<std::string_view, 1> kMembers{"Move"};
    return kMembers;
  }

  // Move(Before): places this sheet before the sheet `Before`, here: into
  // the new workbook that `Before` belongs to.
  THResult Call(TDispId, std::uint16_t flags, TArgs args, TVariant&,
                TExcepInfo& exception) override {
    if (!Allows(flags, kDispatchMethod)) return kDispEMemberNotFound;
    if (const THResult code = CheckArgs<TDispatch*>(args); code != kSOk) return code;
    auto* before = dynamic_cast<TSheet*>(std::get<TDispatch*>(args[0]));
    if (before == nullptr) return kDispETypeMismatch;
    TBook& target = *before->book_;
    if (!book_->opened || book_->file.empty() || target.opened || !target.file.empty())
      return Raise(exception,
                   "Only the sheet of an opened file can be moved, into a new workbook");
    target.file = book_->file;
    book_->file.clear();
    return State()->visible ? State()->Show(target, exception) : kSOk;
  }

  std::shared_ptr<TBook> book_;
};

class TWorkbook final : public TObject {
 public:
  TWorkbook(TState state, std::shared_ptr<TBook> book)
      : TObject(std::move(state)), book_(std::move(book)) {}

 private:
  std::span<const std::string_view> Members() const override {
    static constexpr std::array<std::string_view, 1> kMembers{"Sheets"};
    return kMembers;
  }

  // Sheets(1): the workbook's one sheet.
  THResult Call(TDispId, std::uint16_t flags, TArgs args, TVariant& result,
                TExcepInfo& exception) override {
    if (!Allows(flags, kMethodOrGet)) return kDispEMemberNotFound;
    if (const THResult code = CheckArgs<std::int32_t>(args); code != kSOk) return code;
    if (std::get<std::int32_t>(args[0]) != 1)
      return Raise(exception, "Subscript out of range");
    result = Reference(new TSheet(State(), book_));
    return kSOk;
  }

  std::shared_ptr<TBook> book_;
};

class TWorkbooks final : public TObject {
 public:
  using TObject::TObject;

 private:
  enum : TDispId { kAdd = 1, kOpen };
  std::span<const std::string_view> Members() const override {
    static constexpr std::array<std::string_view, 2> kMembers{"Add", "Open"};
    return kMembers;
  }

  THResult Call(TDispId id, std::uint16_t flags, TArgs args, TVariant& result,
                TExcepInfo& exception) override {
    if (id == kAdd) {
      if (!Allows(flags, kMethodOrGet)) return kDispEMemberNotFound;
      if (const THResult code = CheckArgs<>(args); code != kSOk) return code;
      return AddBook(std::make_shared<TBook>(), result);
    }
    if (!Allows(flags, kDispatchMethod)) return kDispEMemberNotFound;
    if (const THResult code = CheckArgs<std::string>(args); code != kSOk) return code;
    return Open(std::get<std::string>(args[0]), result, exception);
  }

  // The file must be readable now; it is read when its workbook is shown.
  THResult Open(const std::string& name, TVariant& result, TExcepInfo& exception) {
    std::error_code ignored;
    const std::string path =
        name.empty() ? name : std::filesystem::absolute(name, ignored).string();
    if (const std::string problem = ProblemReading(path); !problem.empty())
      return Raise(exception, "Cannot open file " + name + ": " + problem);
    auto book = std::make_shared<TBook>();
    book->file = path;
    book->opened = true;
    return AddBook(std::move(book), result);
  }

  // Why `path` cannot be read as a worksheet file; empty when it can.
  static std::string ProblemReading(const std::string& path) {
    if (path.empty()) return std::strerror(ENOENT);
    // Non-blocking, so that a FIFO cannot hold the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? std::string() : "Not a regular file";
  }

  THResult AddBook(std::shared_ptr<TBook> book, TVariant& result) {
    State()->books.push_back(book);
    result = Reference(new TWorkbook(State(), std::move(book)));
    return kSOk;
  }
};

class TApplication final : public TObject {
 public:
  using TObject::TObject;

 private:
  enum : TDispId { kWorkbooks = 1, kVisible };
  std::span<const std::string_view> Members() const override {
    static constexpr std::array<std::string_view, 2> kMembers{"Workbooks", "Visible"};
    return kMembers;
  }

  THResult Call(TDispId id, std::uint16_t flags, TArgs args, TVariant& result,
                TExcepInfo& exception) override {
    if (id == kWorkbooks) {
      if (!Allows(flags, kMethodOrGet)) return kDispEMemberNotFound;
      if (const THResult code = CheckArgs<>(args); code != kSOk) return code;
      result = Reference(new TWorkbooks(State()));
      return kSOk;
    }
    if (Allows(flags, kDispatchPropertyPut)) {
      if (const THResult code = CheckArgs<bool>(args); code != kSOk) return code;
      State()->visible = std::get<bool>(args[0]);
      return State()->visible ? State()->ShowAll(exception) : kSOk;
    }
    if (!Allows(flags, kDispatchPropertyGet)) return kDispEMemberNotFound;
    if (const THResult code = CheckArgs<>(args); code != kSOk) return code;
    result = TVariant(State()->visible);
    return kSOk;
  }
};

TAutoRef StartSpreadsheetApplication() {
  std::optional<std::string> soffice = FindOnPath("soffice");
  if (!soffice)
    throw EOleSysError("No spreadsheet program was found (soffice is not installed)",
                       kCoEAppNotFound);
  auto state = std::make_shared<TApplicationState>();
  state->soffice = std::move(*soffice);
  return TAutoRef(new TApplication(std::move(state)));
}

class TOwnAutomation final : public TAutomationSystem {
 public:
  // Our objects run only while referenced: there is never one to attach
  // to. (LibreOffice itself is attached to by `soffice`.)
  TAutoRef GetActiveObject(const std::string& progId) override {
    RequireKnown(progId);
    throw EOleSysError(kMkEUnavailable);
  }

  TAutoRef CreateObject(const std::string& progId) override {
    RequireKnown(progId);
    return StartSpreadsheetApplication();
  }

 private:
  static void RequireKnown(const std::string& progId) {
    if (!EqualsIgnoringCase(progId, kSpreadsheetProgId))
      throw EOleSysError(kCoEClassString);
  }
};

}  // namespace

std::string SystemErrorText(THResult) { return std::string(); }

TAutomationSystem& SystemAutomation() {
  static TOwnAutomation automation;
  return automation;
}

TComApartment::TComApartment() = default;
TComApartment::~TComApartment() = default;

}  // namespace platform::automation

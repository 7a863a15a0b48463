#include <cerrno>

#include "platform/automation/Folder.h"

// Renditions are a Linux matter: on Windows the hand-off goes to Excel
// through COM, and no folder is opened yet.
namespace platform::automation {

std::optional<TFolder> TFolder::Open(const std::string&) { return std::nullopt; }

TFolder::TFolder(TFolder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {}
TFolder& TFolder::operator=(TFolder&& other) noexcept {
  fd_ = other.fd_;
  path_ = std::move(other.path_);
  return *this;
}
TFolder::~TFolder() = default;

TFolder::TEntry TFolder::Self() const { return {}; }
bool TFolder::IsPrivate() const { return false; }
std::optional<TFolder> TFolder::OwnFolder(const std::string&) const { return std::nullopt; }
std::optional<TFolder> TFolder::Existing(const std::string&) const { return std::nullopt; }
std::optional<TFolder> TFolder::Made(const std::string&) const { return std::nullopt; }
std::optional<TFolder> TFolder::MakeFresh(const std::string&) const { return std::nullopt; }
std::optional<std::string> TFolder::CreateFresh(const std::string&, const std::string&) const {
  return std::nullopt;
}
std::vector<TFolder::TEntry> TFolder::Entries() const { return {}; }
std::optional<TFolder::TEntry> TFolder::Stat(const std::string&) const { return std::nullopt; }
void TFolder::Remove(const std::string&) const {}
void TFolder::RemoveFolder(const std::string&) const {}
void TFolder::RemoveIfStill(const std::string&, const std::function<bool(const TEntry&)>&) const {}
int TFolder::Seal(const std::string&, const std::string&) const { return ENOSYS; }
std::string TFolder::PinnedPath(const std::string& name) const { return path_ + "\\" + name; }
bool TFolder::StillAtPath() const { return false; }

}  // namespace platform::automation

/*
 * Supplies the POSIX path separators, a slash in each case.
 */
#include "Paths.h"

namespace calc {

std::string_view FolderSeparators() { return "/"; }
std::string_view NameSeparators() { return "/"; }
char JoinSeparator() { return '/'; }

}  // namespace calc

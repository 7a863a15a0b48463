// The command line as xlscheck takes it.
#pragma once

#include <string>
#include <vector>

namespace xlscheck {

// The arguments after the program's name, as strings of the system's code
// page. POSIX: argv as given. Windows: the command line as the system
// holds it, in UTF-16, each argument converted to the ANSI code page
// exactly, else (a file name) to the short path of the existing file or
// folder, else its folder's short path and its own name when that name
// converts (a file to be made). Throws platform::Exception "The name
// <name> holds characters the system's code page lacks" for an argument
// that cannot be passed on unchanged.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace xlscheck

#pragma once
// The options that every maintainers' program of the project answers alike: --help prints the
// program's usage on standard output and --version its name and the project's version, each with
// exit status 0. A usage error goes to standard error with the usage, and exits with status 2.

#include <string_view>

namespace repository::tools {

// The project's version, as the top-level project() states it.
extern const char kVersion[];

// The exit status of a usage error.
inline constexpr int kUsageError = 2;

// The answer to --help: `usage` on standard output. The exit status: 0, or 1 when standard output
// cannot take it (a full disk, a closed pipe).
int printHelp(std::string_view usage);

// The answer to --version: "<program> <version>" and a line feed on standard output. The exit
// status, as printHelp's.
int printVersion(std::string_view program);

}  // namespace repository::tools

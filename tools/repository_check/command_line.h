#pragma once
// The command line of repository-check.

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "repository/platform/aes.h"
#include "tools/repository_check/document_file.h"
#include "tools/repository_check/thumbnail_checks.h"

namespace repository::check {

// What a command line asks for: a check, or only the usage or the version.
enum class Request { Check, Help, Version };

struct CommandLine {
  Request request = Request::Check;
  // A repository URL, as a line of repositories.list holds it (the empty one too), or one
  // document file.
  std::optional<std::string> url;
  std::string document;
  DocumentKind kind = DocumentKind::Detect;
  bool thumbnails = false;
  unsigned jobs = 8;
  std::chrono::seconds timeout = kThumbnailTimeLimit;
  std::optional<AesKey> key;
  bool json = false;
  std::string html;  // the page to write, if any
  bool strict = false;
};

extern const char kUsage[];

// The command line, or what is wrong with it. --help and --version ask for nothing else: the
// first of them ends the parse, and whatever stands after it is not looked at.
std::variant<CommandLine, std::string> parseCommandLine(int argc, const char* const* argv);

}  // namespace repository::check

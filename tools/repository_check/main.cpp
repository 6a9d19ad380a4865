// repository-check: tells a repository's maintainers what the client will make of their
// documents and thumbnails, before they publish them. See the README and kUsage.

#include <cstdio>
#include <string>
#include <variant>

#include "repository/platform/network.h"
#include "tools/repository_check/command_line.h"
#include "tools/repository_check/document_file.h"
#include "tools/repository_check/html_report.h"
#include "tools/repository_check/json_report.h"
#include "tools/repository_check/progress_bar.h"
#include "tools/repository_check/repository_check.h"
#include "tools/repository_check/signal_cleanup.h"
#include "tools/repository_check/temporary_directory.h"
#include "tools/repository_check/text_report.h"
#include "tools/standard_options.h"

namespace {

using namespace repository;
using namespace repository::check;

int run(const CommandLine& line) {
  // As the client does: a peer that closes early must not end the program through SIGPIPE.
  systemNetwork().start();
  // Until the folder is watched, a signal waits, so that none can end the program before.
  holdTerminatingSignals();
  const TemporaryDirectory workspace;
  if (workspace.path().empty()) {
    std::fprintf(stderr, "repository-check: cannot create a folder in the temporary folder\n");
    return 1;
  }
  removeOnTerminatingSignals(workspace.path());

  ProgressBar bar("thumbnails");
  CheckOptions options;
  if (line.key) options.key = *line.key;
  options.thumbnails = line.thumbnails;
  options.jobs = line.jobs;
  options.thumbnailTimeLimit = line.timeout;
  options.keepPictures = !line.html.empty();
  options.progress = [&bar](std::size_t done, std::size_t total) { bar.show(done, total); };

  const CheckResult result =
      line.url ? checkRepository(fromUtf8(*line.url), workspace.path(), options)
               : checkDocumentFile(fromUtf8(line.document), line.kind, workspace.path(), options);
  bar.finish();

  const std::string report = line.json ? formatJsonReport(result) : formatTextReport(result);
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  // A check that could not look at every thumbnail in time is not a clean one.
  int status = result.problems.errors() > 0 || (line.strict && result.problems.warnings() > 0) ||
               result.thumbnailsNotChecked > 0;
  if (!line.html.empty() && !writeHtmlReport(result, workspace.path(), fromUtf8(line.html))) {
    std::fprintf(stderr, "repository-check: cannot write %s\n", line.html.c_str());
    status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = parseCommandLine(argc, argv);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "repository-check: %s\n%s", error->c_str(), kUsage);
    return tools::kUsageError;
  }
  const CommandLine& line = std::get<CommandLine>(parsed);
  if (line.request == Request::Help) return tools::printHelp(kUsage);
  if (line.request == Request::Version) return tools::printVersion("repository-check");
  try {
    return run(line);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "repository-check: %s\n", failure.what());
    return 1;
  }
}

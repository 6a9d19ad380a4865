/*
 * Parses repository-check's arguments in one pass into a CommandLine, or returns the first mistake
 * as a message. Options that take a value consume the next word through the value lambda; a word
 * that does not begin with "--" is the repository URL. After the loop the words are checked
 * against each other: exactly one of a URL and --document, --kind only with --document, and --html
 * turns the thumbnails on.
 */
#include "tools/repository_check/command_line.h"

#include <charconv>
#include <string_view>

namespace repository::check {

// The ranges and defaults stated here, 1 to 64 jobs and 1 to 1000000 seconds, are the ones the
// parser below enforces.
const char kUsage[] =
    "usage: repository-check [options] URL\n"
    "       repository-check [options] --document FILE [--kind main|mods|encrypted|locale]\n"
    "       repository-check --help | --version\n"
    "\n"
    "Checks a repository as the client loads it (its main, mods and locale documents, each\n"
    "downloaded afresh) or one document file, and reports every problem.\n"
    "\n"
    "  --thumbnails   fetch and decode every thumbnail as well\n"
    "  --jobs N       thumbnails fetched at a time (1 to 64, default 8)\n"
    "  --timeout S    seconds for all the thumbnails together (1 to 1000000, default 600);\n"
    "                 those not checked by then are counted, and the exit status is 1\n"
    "  --key HEX64    the key of encrypted mods documents (default: the client's)\n"
    "  --json         the report as JSON, every problem on its own\n"
    "  --html FILE    also a page of every mod's row and thumbnail (fetches the thumbnails)\n"
    "  --strict       exit with 1 on warnings too\n"
    "  --help         this text\n"
    "  --version      the name and version\n"
    "\n"
    "Exit status: 0 without errors, 1 with errors (or warnings with --strict) or thumbnails not\n"
    "checked in time, 2 for a usage error.\n";

std::variant<CommandLine, std::string> parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  bool kindGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // Moves i on only when a next word exists, so an option at the end gets a message instead of a
    // read past argv. The next word is taken whatever it is: "--html --json" names a page
    // "--json".
    const auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    // Returns at once, so later words are not looked at: "--help --bogus" still asks for the help.
    if (word == "--help" || word == "--version") {
      line.request = word == "--help" ? Request::Help : Request::Version;
      return line;
    } else if (word == "--thumbnails") {
      line.thumbnails = true;
    } else if (word == "--json") {
      line.json = true;
    } else if (word == "--strict") {
      line.strict = true;
    } else if (word == "--jobs") {
      const auto text = value();
      if (!text) return std::string("--jobs needs a number");
      unsigned jobs = 0;
      // The whole text must be a number: "8x" fails because end stops at the x, a sign or a space
      // fails at once, and "0" or "65" fail on the range.
      const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), jobs);
      if (error != std::errc() || end != text->data() + text->size() || jobs < 1 || jobs > 64)
        return "--jobs takes a number from 1 to 64, not \"" + std::string(*text) + "\"";
      line.jobs = jobs;
    } else if (word == "--timeout") {
      const auto text = value();
      if (!text) return std::string("--timeout needs a number of seconds");
      unsigned seconds = 0;
      const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
      if (error != std::errc() || end != text->data() + text->size() || seconds < 1 ||
          seconds > 1'000'000)
        return "--timeout takes a number of seconds from 1 to 1000000, not \"" +
               std::string(*text) + "\"";
      line.timeout = std::chrono::seconds(seconds);
    } else if (word == "--key") {
      const auto text = value();
      if (!text) return std::string("--key needs 64 hexadecimal digits");
      // A repeated --key replaces the earlier one; a bad one returns before anything else is read.
      line.key = parseAesKey(*text);
      if (!line.key) return std::string("--key takes exactly 64 hexadecimal digits");
    } else if (word == "--html") {
      const auto text = value();
      // An empty name is refused, since an empty html member means that no page is written.
      if (!text || text->empty()) return std::string("--html needs a file name");
      line.html = std::string(*text);
    } else if (word == "--document") {
      const auto text = value();
      if (!text || text->empty()) return std::string("--document needs a file name");
      // An empty document member means none was given, so a second --document is caught here.
      if (!line.document.empty()) return std::string("only one --document at a time");
      line.document = std::string(*text);
    } else if (word == "--kind") {
      const auto text = value();
      if (!text) return std::string("--kind needs main, mods, encrypted or locale");
      kindGiven = true;
      if (*text == "main")
        line.kind = DocumentKind::Main;
      else if (*text == "mods")
        line.kind = DocumentKind::Mods;
      else if (*text == "encrypted")
        line.kind = DocumentKind::Encrypted;
      else if (*text == "locale")
        line.kind = DocumentKind::Locale;
      else
        return "--kind takes main, mods, encrypted or locale, not \"" + std::string(*text) + "\"";
    } else if (word.size() > 1 && word.substr(0, 2) == "--") {
      // Only words of two or more characters starting with "--" are options; "-" or "-x" fall
      // through and count as the URL.
      return "unknown option " + std::string(word);
    } else {
      // An empty word counts as a URL too, as an empty line of repositories.list does.
      if (line.url) return std::string("give one repository URL");
      line.url = std::string(word);
    }
  }
  // The test holds when both or neither are given: with neither, false == false asks for one of
  // them; with both, true == true asks for only one.
  if (line.url.has_value() == !line.document.empty())
    return std::string(line.document.empty() ? "give a repository URL or --document FILE"
                                             : "give either a repository URL or --document FILE");
  // Even --kind main beside a URL is refused: the kind only describes a document file.
  if (kindGiven && line.document.empty()) return std::string("--kind goes with --document");
  // The page shows every thumbnail, so asking for it turns on fetching them, as the usage text
  // says.
  if (!line.html.empty()) line.thumbnails = true;
  return line;
}

}  // namespace repository::check

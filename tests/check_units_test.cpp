// The small pieces of repository-check: where an offset stands in a text, the name a typo was
// meant to be, the list that keeps the problems, locations and quoted values for sentences, why
// a download failed, and the PNG and base64 of the page.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "repository/platform/http.h"
#include "repository/platform/image.h"
#include "tests/support/check_fixture.h"
#include "tools/repository_check/download_reason.h"
#include "tools/repository_check/nearest_name.h"
#include "tools/repository_check/png_writer.h"
#include "tools/repository_check/text_position.h"
#include "tools/repository_check/wording.h"

namespace repository::check {
namespace {

// Views the string's characters as unsigned bytes without copying, so the span stays valid only
// while the string lives; the cases below hold their text in std::string members that outlive each
// call.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(TextPosition, CountsLinesAtEveryLineEndAndColumnsInCharacters) {
  const struct {
    const char* name;
    std::string text;
    std::size_t offset;
    std::int64_t line, column;
  } cases[] = {
      {"start", "{}", 0, 1, 1},
      {"first line", "{\"a\" x}", 5, 1, 6},
      {"after LF", "{\n  x", 4, 2, 3},
      {"after CR LF, one line end", "{\r\n  x", 5, 2, 3},
      {"after a lone CR", "{\r\r  x", 5, 3, 3},
      {"two-byte characters count once", "{\"\xC3\xA9\xC3\xA9\" x", 8, 1, 7},
      {"a four-byte character is one space to the reader", "\"\xF0\x9F\x98\x80\" x", 7, 1, 5},
      {"an offset past the end stops there", "ab", 10, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An offset past the end is held at the end: "ab" with offset 10 gives column 3, the place
    // just after the last character.
    const TextPosition position = textPosition(bytesOf(c.text), c.offset);
    EXPECT_EQ(position.line, c.line);
    EXPECT_EQ(position.column, c.column);
  }
}

// A guess is offered only for an unknown name close to a known one: a left-out letter, two swapped
// letters, a changed case, a replaced character and two edits are guessed here, while four edits,
// a known name, a two-letter name and a name far from all of them are not.
TEST(NearestName, GuessesTheKnownNameATypoWasMeantToBe) {
  static constexpr std::u16string_view kKnown[] = {u"mod_id", u"name", u"author_name", u"thumbnail",
                                                   u"views",  u"url",  u"files"};
  const struct {
    std::u16string_view name;
    // An empty guess means nearestName returns no value, which value_or turns into the empty text
    // compared here.
    std::u16string_view guess;  // empty: none
  } cases[] = {
      {u"thumbail", u"thumbnail"},   // a letter left out
      {u"thumbnial", u"thumbnail"},  // two swapped
      {u"Name", u"name"},            // case counts, as in the binding
      {u"mod-id", u"mod_id"},
      {u"autor_nam", u"author_name"},  // two edits
      {u"athr_nm", u""},               // four
      {u"name", u""},                  // known: no guess
      {u"ur", u""},                    // too short to guess from
      {u"description", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.name));
    const auto guess = nearestName(c.name, kKnown);
    EXPECT_EQ(guess.value_or(u""), c.guess);
  }
  // The third argument is a limit: kitten to sitting takes three edits, so under a limit of 5 the
  // count 3 comes back, and under a limit of 2 the result is the limit plus one, 3, which only
  // tells that the limit was passed.
  EXPECT_EQ(editDistance(u"kitten", u"sitting", 5), 3u);
  EXPECT_EQ(editDistance(u"kitten", u"sitting", 2), 3u);  // past the limit: limit + 1
}

// A step naming a member: its text, index 0 and the flag false for "not a position".
Step name(std::string_view text) {
  return {text, 0, false};
}
// A step for an array position: no text, the index, and the flag set; a position and a name
// spelled with the same digits are different steps.
Step position(std::uint32_t index) {
  return {{}, index, true};
}

// The location writes the mod as mods[N], names after a dot and positions in brackets; the pattern
// writes * for the mod and for every position. Without a mod (-1) the path starts at its first
// name with no leading dot, a line above 0 gives "line L, column C" in both, and no place at all
// gives empty text. Names are not parsed, so "x[1]" keeps its brackets in the pattern and an empty
// name leaves a bare dot.
TEST(ProblemText, TellsLocationsAndTheirPatternsFromTheirValues) {
  const struct {
    std::int64_t mod;
    std::vector<Step> member;
    std::int64_t line, column;
    std::string location, pattern;
  } cases[] = {
      {12,
       {name("files"), position(0), name("url")},
       0,
       0,
       "mods[12].files[0].url",
       "mods[*].files[*].url"},
      {7, {}, 0, 0, "mods[7]", "mods[*]"},
      {2, {name("tags"), position(1)}, 0, 0, "mods[2].tags[1]", "mods[*].tags[*]"},
      {-1, {name("repository"), name("name")}, 0, 0, "repository.name", "repository.name"},
      {-1, {name("extra")}, 0, 0, "extra", "extra"},
      {-1, {}, 3, 5, "line 3, column 5", "line 3, column 5"},
      {-1, {}, 0, 0, "", ""},
      // Names stand as the document has them, brackets and all.
      {0, {name("x[1]")}, 0, 0, "mods[0].x[1]", "mods[*].x[1]"},
      {0, {name("")}, 0, 0, "mods[0].", "mods[*]."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    Problems problems;
    // Only cases with a line above 0 take this branch, building the problem with makeProblem and
    // setting line and column on it; the rest go through add with a mod and a path.
    if (c.line > 0) {
      Problem syntax = makeProblem(Code::SyntaxError, Document::Mods, {}, "A sentence.");
      syntax.line = c.line;
      syntax.column = c.column;
      problems.add(syntax);
    } else {
      problems.add(Code::UnknownMember, Document::Mods, c.mod, c.member, "A sentence.");
    }
    ASSERT_EQ(problems.list().size(), 1u);
    // Location and pattern are read from the finding the list stored, so these checks also cover
    // what add kept of the mod and path.
    const Finding& found = problems.list()[0];
    EXPECT_EQ(location(found), c.location);
    std::string pattern;
    appendLocationPattern(pattern, found);
    EXPECT_EQ(pattern, c.pattern);
  }
}

// Two places share a pattern when they differ only in mod number and array positions; a different
// name, a mod against none (-1), a path one step longer, or a position where the other has a name
// of the same digits keeps them apart.
TEST(ProblemText, GroupsPlacesThatDifferOnlyInTheirPositions) {
  const struct {
    std::int64_t modA;
    std::vector<Step> a;
    std::int64_t modB;
    std::vector<Step> b;
    bool same;
  } cases[] = {
      {1, {name("x")}, 22, {name("x")}, true},
      {1, {name("files"), position(0)}, 3, {name("files"), position(9)}, true},
      {1, {name("x")}, 1, {name("y")}, false},
      {1, {name("x")}, -1, {name("x")}, false},
      {1, {name("files"), position(0)}, 1, {name("files")}, false},
      {1, {position(0)}, 1, {name("0")}, false},
  };
  for (const auto& c : cases) {
    Problems problems;
    // Both problems share code, document and kind of path, so only the places decide whether they
    // share a pattern.
    problems.add(Code::WrongKind, Document::Mods, c.modA, c.a, "A.");
    problems.add(Code::WrongKind, Document::Mods, c.modB, c.b, "B.");
    const auto& list = problems.list();
    SCOPED_TRACE(location(list[0]) + " and " + location(list[1]));
    EXPECT_EQ(samePattern(list[0], list[1]), c.same);
  }
}

TEST(ProblemText, QuotesValuesAndEscapesWhatATerminalWouldActOn) {
  EXPECT_EQ(inQuotes(u"a \"b\"\\c"), R"("a \"b\"\\c")");
  EXPECT_EQ(inQuotes(u"line\nfeed\ttab\x01"), R"("line\nfeed\ttab\u0001")");
  EXPECT_EQ(inQuotes(u"caf\u00e9"), "\"caf\xC3\xA9\"");
  EXPECT_EQ(inQuotes(u"\x1b[2J\x7f\x9bK\xa0"), "\"\\u001b[2J\\u007f\\u009bK\xC2\xA0\"");
  // Cut after the limit, never inside a surrogate pair, marked with an ellipsis.
  EXPECT_EQ(inQuotes(u"abcdef", 4), "\"abcd\xE2\x80\xA6\"");
  // The limit counts UTF-16 code units: "abcdef" with 4 keeps "abcd"; with "abc" followed by a
  // surrogate pair the fourth unit would split the pair, so only "abc" is kept before the
  // ellipsis.
  EXPECT_EQ(inQuotes(u"abc\U0001F600", 4), "\"abc\xE2\x80\xA6\"");
  // The singular form is used only for a count of 1; 0 takes the plural.
  EXPECT_EQ(counted(1, "error", "errors"), "1 error");
  EXPECT_EQ(counted(0, "error", "errors"), "0 errors");

  const std::pair<std::string, std::string> texts[] = {
      {"plain text", "plain text"},
      {"a\x1b[2J\x1b]0;T\x07", "a\\u001b[2J\\u001b]0;T\\u0007"},
      {"line\nfeed", "line\\u000afeed"},
      {"del\x7f", "del\\u007f"},
      {"csi\xC2\x9BK", "csi\\u009bK"},                         // C1, as UTF-8 writes it
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009f\xC2\xA0"},  // no-break space stays
      {"caf\xC3\xA9 \xE2\x80\xA6", "caf\xC3\xA9 \xE2\x80\xA6"},
  };
  for (const auto& [text, shown] : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(withoutControls(text), shown);
  }
}

// The list keeps copies of what it is given, and what it takes over from another list stays
// valid with it; past its limit, it counts.
TEST(Problems, KeepTheirTextsAndPathsAndCountWhatTheyDoNotKeep) {
  Problems problems;
  {
    // These strings and the path are changed and then go out of scope after both adds, so the
    // checks below show the list kept its own copies of sentence and names.
    std::string message = "First.";
    std::string field = "field";
    const Step member[] = {name(field), position(4)};
    problems.add(Code::WrongKind, Document::Mods, 9, member, message);
    // The second problem repeats the path and sentence of the first, which the list stores once:
    // the checks below find both findings pointing at the same data.
    problems.add(Code::EmptyField, Document::Mods, 10, member, message);
    message = "Changed.";
    field = "other";
  }
  Problems other;
  {
    const std::string sentence = "Second.";
    const Step member[] = {name("mods"), name("enc")};
    other.add(Code::EncNotAes, Document::Main, -1, member, sentence);
  }
  // Adding a list by rvalue moves its findings over and leaves it empty; their paths and sentences
  // stay readable after the strings they were built from have gone.
  problems.add(std::move(other));
  EXPECT_TRUE(other.list().empty());
  ASSERT_EQ(problems.list().size(), 3u);
  EXPECT_EQ(location(problems.list()[0]), "mods[9].field[4]");
  EXPECT_EQ(problems.list()[0].message, "First.");
  EXPECT_EQ(location(problems.list()[1]), "mods[10].field[4]");
  // The same path and sentence as the problem before are kept once.
  EXPECT_EQ(problems.list()[1].member.data(), problems.list()[0].member.data());
  EXPECT_EQ(problems.list()[1].message.data(), problems.list()[0].message.data());
  EXPECT_EQ(location(problems.list()[2]), "mods.enc");
  EXPECT_EQ(problems.list()[2].message, "Second.");
  // The three codes used here all count as warnings.
  EXPECT_EQ(problems.errors(), 0u);
  EXPECT_EQ(problems.warnings(), 3u);

  Problems many;
  // Two more than the list keeps: it holds kMaxKept findings, notKept counts the 2 dropped, and
  // errors counts all of them, so totals stay right past the limit.
  for (std::size_t i = 0; i < Problems::kMaxKept + 2; ++i)
    many.add(Code::NotAPicture, Document::Thumbnail, static_cast<std::int64_t>(i),
             std::vector<Step>{name("thumbnail")}, "Not a picture.");
  EXPECT_EQ(many.list().size(), Problems::kMaxKept);
  EXPECT_EQ(many.notKept(), 2u);
  EXPECT_EQ(many.errors(), Problems::kMaxKept + 2);
}

// What a server and its certificate say goes into the sentences of a failed download: certificate
// names, issuers and OpenSSL's texts, status lines and redirects. None of it may reach a terminal
// with its control characters raw.
TEST(DownloadReason, ShowsWhatTheServerSaidWithItsControlCharactersEscaped) {
  const std::string hostile = "x\x1b[2J\x07\x9bK\x7f\r\n";
  const std::string shown = "x\\u001b[2J\\u0007\\u009bK\\u007f";
  // Each case sets one failure and fills only the field whose text that failure's sentence quotes:
  // a certificate name, the issuer, the verification text, the TLS detail, a status line, or the
  // location of a redirect.
  const struct {
    DownloadFailure failure;
    std::function<void(DownloadResult&)> say;
  } cases[] = {
      {DownloadFailure::CertificateWrongHost,
       [&](DownloadResult& r) {
         r.certificate.names = {"a.example", hostile};
       }},
      {DownloadFailure::CertificateUntrusted,
       [&](DownloadResult& r) { r.certificate.issuer = hostile; }},
      {DownloadFailure::CertificateRejected,
       [&](DownloadResult& r) { r.certificate.verifyText = hostile; }},
      {DownloadFailure::TlsFailed, [&](DownloadResult& r) { r.detail = hostile; }},
      {DownloadFailure::StatusRejected,
       [&](DownloadResult& r) { r.statusLine = "HTTP/1.1 404 " + hostile; }},
      {DownloadFailure::StatusRejected,
       [&](DownloadResult& r) {
         r.statusLine = "HTTP/1.1 301 Moved";
         r.location = "https://e.org/" + hostile;
       }},
      {DownloadFailure::EmptyBody,
       [&](DownloadResult& r) { r.statusLine = "HTTP/1.1 200 " + hostile; }},
  };
  for (const auto& c : cases) {
    DownloadResult result;
    result.failure = c.failure;
    c.say(result);
    const std::string reason = downloadReason(u"https://127.0.0.1/t.png", result, HttpOptions{});
    SCOPED_TRACE(reason);
    // rawControls lists the control characters left unescaped in the sentence; none may remain.
    EXPECT_EQ(tests::rawControls(reason), std::vector<std::string>{});
    EXPECT_EQ(reason.find('\n'), std::string::npos);  // one sentence, on one line
    EXPECT_NE(reason.find(shown), std::string::npos);
  }
}

// encodePng output is read back through an ImageLoader with the PNG decoder registered, and size,
// alpha flag and every pixel byte must match, with and without alpha.
TEST(PngWriter, WritesPicturesThatTheClientsDecoderReadsBackExactly) {
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "with alpha" : "opaque");
    // Pixels are four bytes each, as the loop below setting every fourth byte from index 3 shows;
    // i * 37 cut to 8 bits gives varied values in every channel.
    Image image = *allocateImage(7, 3);
    image.has_alpha = alpha;
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
      image.pixels[i] = static_cast<std::uint8_t>(i * 37);
    // Without alpha, the fourth byte of each pixel is set to 255 so the buffer compared after
    // decoding holds a fully opaque picture.
    if (!alpha)
      for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 255;
    const auto png = encodePng(image);
    ASSERT_TRUE(png);
    ImageLoader loader;
    loader.registerDecoder(pngDecoder());
    const auto back = loader.load(asBytes(*png));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 7);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(back->has_alpha, alpha);
    EXPECT_EQ(back->pixels, image.pixels);
  }
  // A default Image, with no size or pixels, gives no PNG.
  EXPECT_FALSE(encodePng(Image{}));
}

// Padding fills the last group of four: one byte left gives two characters and "==", two bytes
// give three and "=", and empty input gives empty text; bytes above 0x7F encode like any other, FF
// FE giving "//4=".
TEST(Base64, EncodesWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"foobar", "Zm9vYmFy"},
      {"\xFF\xFE", "//4="},
  };
  for (const auto& [bytes, text] : cases)
    EXPECT_EQ(base64(bytes), text) << bytes;
}

}  // namespace
}  // namespace repository::check

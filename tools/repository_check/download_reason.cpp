#include "tools/repository_check/download_reason.h"

#include "tools/repository_check/problem.h"

namespace repository::check {

namespace {

std::string seconds(std::chrono::milliseconds wait) {
  const auto ms = wait.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

std::string statusOf(const DownloadResult& result) {
  return inQuotes(fromLatin1(result.statusLine), 200);
}

}  // namespace

std::string byteSize(std::int64_t bytes) {
  if (bytes >= (1 << 30) && bytes % (1 << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (1 << 20) && bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1 << 10) && bytes % (1 << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return counted(static_cast<std::size_t>(bytes), "byte", "bytes");
}

std::string downloadReason(const DownloadResult& result, const HttpOptions& options) {
  switch (result.failure) {
    case DownloadFailure::None:
      return "nothing went wrong";
    case DownloadFailure::UrlNotFetched:
      return "the client does not fetch this address (it must be scheme://host[:port]/path, all in "
             "printable ASCII)";
    case DownloadFailure::UnknownHost:
      return "the host name does not resolve to an IPv4 address";
    case DownloadFailure::NotConnected:
      return "no connection could be made within " + seconds(options.firstDataTimeout);
    case DownloadFailure::NotSent:
      return "the request could not be sent within " + seconds(options.sendTimeout);
    case DownloadFailure::NoResponse:
      return "the server closed the connection without an answer, or said nothing within " +
             seconds(options.firstDataTimeout);
    case DownloadFailure::StatusRejected:
      return "the server answered " + statusOf(result) +
             ", and the client takes only 200 and 302 answers";
    case DownloadFailure::BadResponse:
      return "the response is malformed (a head larger than 64 KiB, a bad Content-Length or bad "
             "chunked coding)";
    case DownloadFailure::TooLarge:
      return "the body is larger than the client's limit of " + byteSize(options.maxBodyBytes);
    case DownloadFailure::TooSlow:
      return "the response arrived slower than " + byteSize(options.lowSpeedLimit) +
             " a second for " + seconds(options.lowSpeedTime);
    case DownloadFailure::TimedOut:
      if (options.totalTimeout.count() > 0)
        return "the response did not arrive in full within the waits, or within " +
               seconds(options.totalTimeout) + " in all";
      return "the rest of the response did not arrive within the waits";
    case DownloadFailure::CutShort:
      return "the connection ended before the body was complete";
    case DownloadFailure::EmptyBody:
      return "the server answered " + statusOf(result) + " with an empty body";
    case DownloadFailure::NotStored:
      return "the body cannot be kept, in a file under the name the client gives it or in memory";
  }
  return "the download failed";
}

}  // namespace repository::check

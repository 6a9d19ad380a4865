#pragma once
// Why a download wrote nothing, told as the end of a sentence for a repository's maintainers:
// "... cannot be downloaded: <reason>".

#include <string>

#include "repository/platform/http.h"

namespace repository::check {

// The reason of a failed download of `url` made with `options`, with the status line where the
// server sent one, and for a failure of TLS what to mend.
std::string downloadReason(TextView url, const DownloadResult& result, const HttpOptions& options);

// "1 GiB", "32 MiB", "1500 bytes".
std::string byteSize(std::int64_t bytes);

}  // namespace repository::check

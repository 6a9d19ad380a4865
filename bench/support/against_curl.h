#pragma once
// A download measured against curl: the body both fetch from the same loopback server, and curl
// run to completion.

#include <cstddef>
#include <string>
#include <vector>

namespace repository::bench {

// 256 MiB, a different byte at the start of every 4 KiB page and zeros between.
constexpr std::size_t kDownloadBodyBytes = 256u * 1024 * 1024;
std::string downloadBody();

// Runs `curl -s [options] -o file url` and waits for it; true when it exits with status 0.
bool runCurl(const std::string& url, const std::string& file,
             const std::vector<std::string>& options = {});

}  // namespace repository::bench

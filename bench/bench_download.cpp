// Download throughput from a loopback server: our downloadToFile against the curl command line
// client, fetching the same 256 MiB body from the same in-memory server into files, in one run.
// The counters give both throughputs and the ratio ours/curl (the target is at least 1).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "repository/platform/files.h"
#include "repository/platform/http.h"

extern char** environ;

namespace {

constexpr std::size_t kBodyBytes = 256u * 1024 * 1024;

// Serves one fixed response, with Content-Length, to every connection, one after the other.
class MemoryServer {
 public:
  explicit MemoryServer(std::string body) : body_(std::move(body)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    head_ = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
            std::to_string(body_.size()) + "\r\n\r\n";
    thread_ = std::thread([this] { serve(); });
  }
  ~MemoryServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }

  bool ready() const { return port_ != 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/body.bin"; }

 private:
  void serve() {
    while (!stop_) {
      pollfd entry{listener_, POLLIN, 0};
      if (::poll(&entry, 1, 50) <= 0) continue;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      if (sendAll(connection, head_)) sendAll(connection, body_);
      ::close(connection);
    }
  }

  static bool sendAll(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(connection, bytes.data(),
                                  std::min<std::size_t>(bytes.size(), 4 << 20), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  std::string body_;
  std::string head_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

bool runCurl(const std::string& url, const std::string& file) {
  const char* argv[] = {"curl", "-s", "-o", file.c_str(), url.c_str(), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
      0)
    return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_DownloadAgainstCurl(benchmark::State& state) {
  std::string body(kBodyBytes, '\0');
  for (std::size_t i = 0; i < body.size(); i += 4096)
    body[i] = static_cast<char>(i >> 12);
  MemoryServer server(std::move(body));
  std::string pattern = (std::filesystem::temp_directory_path() / "bench-download-XXXXXX");
  if (!server.ready() || ::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("cannot start the loopback server or create a temporary directory");
    return;
  }
  const std::filesystem::path directory = pattern;
  const std::string ours = (directory / "ours.bin").string();
  const std::string theirs = (directory / "curl.bin").string();
  const std::string url = server.url();

  double oursSeconds = 0;
  double curlSeconds = 0;
  bool curlFirst = false;
  for (auto _ : state) {
    // Alternating the order spreads the cost of the page cache's write-back evenly.
    for (int turn = 0; turn < 2; ++turn) {
      const bool curlTurn = (turn == 0) == curlFirst;
      const auto start = std::chrono::steady_clock::now();
      bool ok;
      if (curlTurn) {
        ok = runCurl(url, theirs) && std::filesystem::file_size(theirs) == kBodyBytes;
      } else {
        ok =
            repository::downloadToFile(repository::fromLatin1(url), repository::fromLatin1(ours)) ==
            static_cast<std::int64_t>(kBodyBytes);
      }
      const double elapsed = seconds(std::chrono::steady_clock::now() - start);
      if (!ok) {
        state.SkipWithError(curlTurn ? "curl failed" : "downloadToFile failed");
        break;
      }
      (curlTurn ? curlSeconds : oursSeconds) += elapsed;
      if (!curlTurn) state.SetIterationTime(elapsed);
      std::filesystem::remove(curlTurn ? theirs : ours);
    }
    curlFirst = !curlFirst;
  }
  std::filesystem::remove_all(directory);
  if (oursSeconds > 0 && curlSeconds > 0) {
    const double megabytes = static_cast<double>(kBodyBytes) * state.iterations() / 1e6;
    state.counters["ours_MBps"] = megabytes / oursSeconds;
    state.counters["curl_MBps"] = megabytes / curlSeconds;
    state.counters["ours/curl"] = curlSeconds / oursSeconds;
  }
}
BENCHMARK(BM_DownloadAgainstCurl)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

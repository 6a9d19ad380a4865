#pragma once
// Downloads side by side, as one start-up makes them: jobs run on workers of their own, at most
// kConnections at once and kConnectionsPerHost to one host and port (as browsers do), in the order
// they were given wherever those limits allow. kConnections lets the main documents of a list of
// ten and more, and then their mods and locale documents, each go out in one wave: a fetch holds
// its connection for two round trips (three over TLS), so every further wave costs a start that
// much again. The downloads of a session share what they
// learn of hosts: each name is resolved once, and a host that did not answer (see isUnanswered) is
// not waited for again, so its later downloads fail at once with the failure it gave. Every job
// has ended and every worker is gone once the session is.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "repository/platform/http.h"
#include "repository/platform/resolver.h"

namespace repository {

class DownloadSession final : public HostDirectory {
 public:
  static constexpr int kConnections = 32;
  static constexpr int kConnectionsPerHost = 6;

  explicit DownloadSession(Resolver& resolver = systemResolver());
  // Waits for every job given, then ends the workers.
  ~DownloadSession() override;
  DownloadSession(const DownloadSession&) = delete;
  DownloadSession& operator=(const DownloadSession&) = delete;

  // Runs `job`, which makes one download from the host of `url`, on a worker as soon as the
  // limits allow. When no worker can be started, the job runs here and now.
  void run(TextView url, std::function<void()> job);

  // A download through this session's knowledge of hosts. Jobs call it; it may be called
  // elsewhere too, outside the connection limits.
  DownloadResult download(TextView url, BodySink& body, const HttpOptions& options) {
    return repository::download(url, body, options, *this);
  }

  Address find(const std::string& host, std::uint16_t port, Deadline deadline) override;
  void outcome(const std::string& host, std::uint16_t port, DownloadFailure failure) override;

 private:
  struct Job {
    std::uint64_t order;
    std::string host;  // host and port, the unit of the per-host limit
    std::function<void()> work;
  };
  struct Host {
    std::deque<Job> waiting;
    int running = 0;
    std::optional<std::uint64_t> listedAt;  // its key in startable_, while it is there
  };
  struct Name {
    bool resolving = true;
    std::optional<std::uint32_t> address;
  };

  void work();
  // Moves `host` among the hosts whose first job may start now, as its state says.
  void reconsider(const std::string& key, Host& host);

  Resolver& resolver_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Host> hosts_;
  // The hosts with a job that may start, by the order of that job: the first one starts next.
  std::map<std::uint64_t, std::string> startable_;
  std::uint64_t nextOrder_ = 0;
  std::size_t waiting_ = 0;  // jobs not started yet, of every host
  int idle_ = 0;
  bool ending_ = false;
  std::vector<std::thread> workers_;
  std::map<std::string, Name> names_;
  std::map<std::string, DownloadFailure> unanswered_;  // by host and port
};

}  // namespace repository

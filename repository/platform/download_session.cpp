#include "repository/platform/download_session.h"

#include <system_error>

namespace repository {

namespace {

std::string hostKey(const std::string& host, std::uint16_t port) {
  return host + ":" + std::to_string(port);
}

}  // namespace

DownloadSession::DownloadSession(Resolver& resolver) : resolver_(resolver) {}

DownloadSession::~DownloadSession() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

void DownloadSession::run(TextView url, std::function<void()> job) {
  const auto target = splitHttpUrl(url);
  // A URL that is never fetched fails at once; it needs no connection, but keeps its turn.
  const std::string key = target ? hostKey(target->host, target->port) : std::string();
  std::unique_lock lock(mutex_);
  Host& host = hosts_[key];
  host.waiting.push_back({nextOrder_++, key, std::move(job)});
  ++waiting_;
  reconsider(key, host);
  // Idle workers take the jobs waiting; a job more than they can take gets a worker of its own.
  if (waiting_ > static_cast<std::size_t>(idle_) &&
      static_cast<int>(workers_.size()) < kConnections) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      if (workers_.empty()) {
        // No worker at all: the job runs here, in its turn, which is now.
        Job now = std::move(host.waiting.back());
        host.waiting.pop_back();
        --waiting_;
        reconsider(key, host);
        lock.unlock();
        now.work();
        return;
      }
    }
  }
  changed_.notify_all();
}

void DownloadSession::reconsider(const std::string& key, Host& host) {
  if (host.listedAt) startable_.erase(*host.listedAt);
  host.listedAt.reset();
  if (!host.waiting.empty() && host.running < kConnectionsPerHost) {
    host.listedAt = host.waiting.front().order;
    startable_.emplace(*host.listedAt, key);
  }
}

void DownloadSession::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    changed_.wait(lock, [this] { return !startable_.empty() || (ending_ && waiting_ == 0); });
    --idle_;
    if (startable_.empty()) return;  // ending, with nothing left to start
    const std::string key = startable_.begin()->second;
    Host& host = hosts_[key];
    Job job = std::move(host.waiting.front());
    host.waiting.pop_front();
    --waiting_;
    ++host.running;
    reconsider(key, host);
    lock.unlock();
    job.work();
    lock.lock();
    --host.running;
    reconsider(key, host);
    changed_.notify_all();
  }
}

HostDirectory::Address DownloadSession::find(const std::string& host, std::uint16_t port,
                                             Deadline deadline) {
  std::unique_lock lock(mutex_);
  if (const auto found = unanswered_.find(hostKey(host, port)); found != unanswered_.end())
    return {0, found->second};
  auto [name, unknown] = names_.try_emplace(host);
  if (!unknown) {
    // Another download asks for it now, or has asked before: its answer holds for this start.
    changed_.wait_until(lock, deadline, [entry = name] { return !entry->second.resolving; });
    if (name->second.resolving || !name->second.address) return {0, DownloadFailure::UnknownHost};
    return {*name->second.address};
  }
  lock.unlock();
  const auto address = resolver_.resolve(host, deadline);
  lock.lock();
  name->second = {false, address};
  changed_.notify_all();
  return address ? Address{*address} : Address{0, DownloadFailure::UnknownHost};
}

void DownloadSession::outcome(const std::string& host, std::uint16_t port,
                              DownloadFailure failure) {
  if (!isUnanswered(failure)) return;
  const std::lock_guard lock(mutex_);
  unanswered_.try_emplace(hostKey(host, port), failure);
}

}  // namespace repository

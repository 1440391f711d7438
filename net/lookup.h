#pragma once
// Host-name lookups for the echo requests. A scan whose prefix is no address asks the resolver
// about every address text, so the lookups wait in one bounded queue served by a few workers
// (base/bounded.h), never a thread per text; a scan waits for each no longer than its time-out.
// The resolver itself is the platform's.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/text.h"
#include "net/ipv4.h"

namespace kadmar {

// The first IPv4 address the platform's resolver gives for a name, or nullopt.
using Resolver = std::function<std::optional<Ipv4>(const std::string& name)>;

// Workers that ask the resolver at once, and lookups that may wait for one. A resolver that
// hangs holds its worker (it cannot be given a deadline), so this bounds the threads that a scan
// of names leaves behind; the lookups behind them time out in the queue.
inline constexpr int kLookupWorkers = 8;
inline constexpr std::size_t kLookupQueue = 8192;

class NameLookup {
  public:
    struct Job;
    // Queues `name`; nullptr when the queue is full or no worker can be had: ask again later.
    static std::shared_ptr<NameLookup> start(const std::string& name, Resolver resolve);
    // A lookup given up before a worker took it is never asked.
    ~NameLookup();
    // nullopt while the lookup waits or runs; then the address, or nullopt inside when there is
    // none.
    std::optional<std::optional<Ipv4>> result() const;

  private:
    explicit NameLookup(std::shared_ptr<Job> job) : job_(std::move(job)) {}
    std::shared_ptr<Job> job_;
};

// A host name the resolver may be asked about: printable, no blanks, at most 253 characters,
// as UTF-8; nullopt for any other text.
std::optional<std::string> lookup_name(const Text& text);

}  // namespace kadmar

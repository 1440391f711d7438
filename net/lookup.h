#pragma once
// Host-name lookups for the echo requests, each on a worker of its own (app/bounded.h) so that
// a scan can wait for them no longer than its time-out. The resolver itself is the platform's.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/bounded.h"
#include "base/text.h"
#include "net/ipv4.h"

namespace kadmar {

// The first IPv4 address the platform's resolver gives for a name, or nullopt.
using Resolver = std::function<std::optional<Ipv4>(const std::string& name)>;

class NameLookup {
  public:
    // Starts looking `name` up; nullptr when too many lookups still run (a resolver that hangs
    // leaves its workers behind) or no thread can be had: ask again later.
    static std::shared_ptr<NameLookup> start(const std::string& name, Resolver resolve);
    // nullopt while the lookup runs; then the address, or nullopt inside when there is none.
    std::optional<std::optional<Ipv4>> result() const { return pending_.answer(); }

  private:
    explicit NameLookup(Pending<std::optional<Ipv4>> p) : pending_(std::move(p)) {}
    Pending<std::optional<Ipv4>> pending_;
};

// A host name the resolver may be asked about: printable, no blanks, at most 253 characters,
// as UTF-8; nullopt for any other text.
std::optional<std::string> lookup_name(const Text& text);

}  // namespace kadmar

// ICMP echo on Linux: a datagram ping socket where net.ipv4.ping_group_range lets this process
// have one, else a raw socket (root or CAP_NET_RAW), else the system ping, run without a shell
// on an address that has been parsed and checked. Texts that are not dotted addresses are
// looked up as host names, within the same time-out.
#include "net/ping_linux.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sock_diag.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/messages.h"
#include "base/small_file_linux.h"
#include "net/echo_engine.h"
#include "net/ipv4.h"
#include "net/lookup.h"
#include "net/ping.h"
#include "net/scan.h"
#include "net/sockets.h"

extern char** environ;

namespace kadmar {
namespace {

using std::chrono::milliseconds;

in_addr to_in_addr(const Ipv4& b) {
    in_addr a{};
    std::memcpy(&a.s_addr, b.data(), 4);
    return a;
}

std::uint16_t checksum(const std::uint8_t* data, std::size_t len) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < len; i += 2) sum += (data[i] << 8) | data[i + 1];
    if (len % 2) sum += data[len - 1] << 8;
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// ---- the engine shared by the three methods ----

class EchoBase : public PolledEcho {
  public:
    explicit EchoBase(milliseconds timeout, Now now = Clock::now)
        : PolledEcho(std::move(now)), timeout_(timeout) {}

  protected:
    struct Request {
        Clock::time_point deadline = Clock::time_point::max();
        std::optional<in_addr> address;  // nullopt: the host name is still being looked up
        std::optional<std::string> name;
        std::shared_ptr<NameLookup> lookup;
        std::uint16_t seq = 0;
        bool seq_held = false;  // `seq` names this request among those in flight
        bool unsent = false;    // waiting for the socket to take it
        Clock::time_point sent_at;
        pid_t child = 0;  // the system ping's process, while it runs
        std::chrono::seconds wait{};  // the system ping's own wait (-W) for its answer
    };

    void begin(std::uint32_t token, const Text& address) override {
        if (const auto a = parse_dotted(address)) {
            Request& r = requests_[token];
            r.address = to_in_addr(*a);
            send(token, r);
            return;
        }
        auto name = lookup_name(address);
        if (!name) {
            finish(token, kPingGeneralFailure);
            return;
        }
        // The name's lookup and the echo share the one time-out.
        Request& r = requests_[token];
        r.name = std::move(name);
        r.lookup = NameLookup::start(*r.name, resolve_ipv4);
        start_clock(token, r);
        naming_.insert(token);
    }

    void advance(Clock::time_point now) override {
        advance_lookups();
        expire(now);
    }

    Clock::time_point next_check(Clock::time_point until) const override {
        // Waiting lookups and children are looked at every few milliseconds.
        if (!naming_.empty() || busy()) until = std::min(until, now() + milliseconds(5));
        if (!deadlines_.empty()) until = std::min(until, deadlines_.begin()->first);
        return until;
    }

    // Sends the echo request of a request whose address is known; may finish it at once.
    virtual void send(std::uint32_t token, Request& r) = 0;
    virtual void forget(Request&) {}
    // Called before a request that ran out of time is finished; true when its silence cannot
    // be vouched for.
    virtual bool timed_out(const Request&) { return false; }
    // How long after its clock started a request runs out of time.
    virtual milliseconds time_allowed(const Request&) const { return timeout_; }
    // Work of the method's own that wants looking at every few milliseconds.
    virtual bool busy() const { return false; }

    // The request's time-out starts at `at` (default: now).
    void start_clock(std::uint32_t token, Request& r,
                     std::optional<Clock::time_point> at = std::nullopt) {
        r.deadline = at.value_or(now()) + time_allowed(r);
        deadlines_.emplace(r.deadline, token);
    }
    // Waiting for something else first (the socket, a process): no time-out runs.
    static void stop_clock(Request& r) { r.deadline = Clock::time_point::max(); }

    void finish(std::uint32_t token, std::int32_t status, bool refused = false,
                bool doubtful = false) {
        if (const auto it = requests_.find(token); it != requests_.end()) {
            forget(it->second);
            requests_.erase(it);
        }
        naming_.erase(token);
        PolledEcho::finish(token, {status}, refused, doubtful);
    }

    milliseconds timeout_;
    std::unordered_map<std::uint32_t, Request> requests_;

  private:
    void advance_lookups() {
        std::vector<std::uint32_t> resolved, failed;
        for (const auto token : naming_) {
            Request& r = requests_.at(token);
            if (!r.lookup) {
                r.lookup =
                    NameLookup::start(*r.name, resolve_ipv4);  // waiting for room in the queue
                continue;
            }
            const auto result = r.lookup->result();
            if (!result) continue;
            if (*result)
                r.address = to_in_addr(**result);
            else
                failed.push_back(token);
            resolved.push_back(token);
        }
        for (const auto t : failed) finish(t, kPingGeneralFailure);
        for (const auto t : resolved) {
            naming_.erase(t);
            if (const auto it = requests_.find(t); it != requests_.end()) send(t, it->second);
        }
    }

    void expire(Clock::time_point now) {
        while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
            const auto [when, token] = *deadlines_.begin();
            deadlines_.erase(deadlines_.begin());
            const auto it = requests_.find(token);
            // Passed over: finished already, or its clock started again later.
            if (it == requests_.end() || it->second.deadline != when) continue;
            const bool doubtful = timed_out(it->second);
            finish(token, kPingTimedOut, false, doubtful);
        }
    }

    std::multimap<Clock::time_point, std::uint32_t> deadlines_;  // soonest first
    std::unordered_set<std::uint32_t> naming_;  // requests whose name is being looked up
};

// ---- datagram and raw sockets ----

// The system's calls with another way of sending.
class SendingCalls final : public EchoSocketCalls {
  public:
    explicit SendingCalls(SendTo send_to) : send_to_(std::move(send_to)) {}
    ssize_t send_to(int fd, const void* data, std::size_t size, const sockaddr_in& to) override {
        return send_to_(fd, data, size, to);
    }

  private:
    SendTo send_to_;
};

// Raises a socket buffer to `bytes` at least: past the system's cap where this process may
// (CAP_NET_ADMIN), else up to the cap. Never lowers it.
void raise_buffer(int fd, int force_option, int option, int bytes) {
    int now = 0;
    socklen_t len = sizeof now;
    if (getsockopt(fd, SOL_SOCKET, option, &now, &len) == 0 && now >= bytes) return;
    // The kernel doubles the value it is given, for its own bookkeeping.
    const int half = bytes / 2;
    if (setsockopt(fd, SOL_SOCKET, force_option, &half, sizeof half) == 0) return;
    setsockopt(fd, SOL_SOCKET, option, &half, sizeof half);
}

class SocketEcho final : public EchoBase {
  public:
    SocketEcho(int fd, bool raw, milliseconds timeout, std::unique_ptr<EchoSocketCalls> calls,
               milliseconds patience = kSendPatience)
        : EchoBase(timeout, [c = calls.get()] { return c->now(); }),
          fd_(fd),
          raw_(raw),
          calls_(std::move(calls)),
          patience_(patience) {
        calls_->prepare(fd_);
        std::random_device rd;
        cookie_ = rd();
        ident_ = static_cast<std::uint16_t>(rd());
        next_seq_ = static_cast<std::uint16_t>(rd());
        reserve(kDefaultRoom);
    }
    ~SocketEcho() override { close(fd_); }

    // Each request waiting for its neighbour holds a packet in the socket's send buffer, and its
    // reply one in the receive buffer: both are made big enough for the whole window.
    void reserve(std::size_t in_flight) override {
        const int bytes = static_cast<int>(std::min<std::size_t>(in_flight, 1 << 16) * kPerRequest);
        raise_buffer(fd_, SO_SNDBUFFORCE, SO_SNDBUF, bytes);
        raise_buffer(fd_, SO_RCVBUFFORCE, SO_RCVBUF, bytes);
        EchoRoom room;
        room.in_flight = in_flight;
        room.neighbours =
            neighbour_limit(read_small_file("/proc/sys/net/ipv4/neigh/default/gc_thresh3"));
        int got = 0;
        socklen_t len = sizeof got;
        if (getsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &got, &len) == 0 && got > 0)
            room.send_buffer = static_cast<std::size_t>(got);
        room.wanted_send_buffer = static_cast<std::size_t>(bytes);
        limits_ = echo_room_limits(room);
    }
    std::vector<Text> limits() const override { return limits_; }

  private:
    static constexpr std::size_t kPayload = 16;
    // Send-buffer bytes per request in the window. A packet to an absent neighbour stays charged
    // to the socket until the neighbour has failed (three probes a second apart), so about
    // three windows' packets of some 770 bytes each are held at once.
    static constexpr std::size_t kPerRequest = 2048;
    static constexpr std::size_t kDefaultRoom = 1024;
    // The pace: one request every kSendInterval, up to kSendBurst at once after a pause. Waiting
    // for it lets the system work through the replies meanwhile, so that their arrival stamps are
    // not held up by this process's own sending.
    static constexpr auto kSendInterval = std::chrono::nanoseconds(std::nano::den / kSendRate);

    enum class Sent { Yes, Later, Failed };

    void send(std::uint32_t token, Request& r) override {
        // Requests the socket could not take yet, or that wait for the pace, go first, in order.
        if (!unsent_.empty() || now() < pace_ || try_send(token, r) == Sent::Later) {
            unsent_.push_back(token);
            r.unsent = true;
            stop_clock(r);  // its time-out starts once it is sent
        }
    }

    // Sends what waits for the socket, oldest first, as the pace allows and until the socket
    // refuses again; when it has refused everything for the whole patience, what waits is given
    // up as refused.
    void send_unsent() {
        while (!unsent_.empty()) {
            const auto it = requests_.find(unsent_.front());
            if (it == requests_.end() || !it->second.unsent) {  // finished meanwhile
                unsent_.pop_front();
                continue;
            }
            if (now() < pace_ || try_send(it->first, it->second) == Sent::Later) break;
            unsent_.pop_front();
        }
        // The socket refuses while the neighbours of earlier probes are resolved; each of them is
        // settled within seconds, which frees its room. Refusing for longer is for good.
        if (unsent_.empty() || !refusing_ || now() - refusing_since_ < patience_) return;
        for (const auto token : std::exchange(unsent_, {}))
            if (const auto it = requests_.find(token); it != requests_.end() && it->second.unsent)
                finish(token, kPingGeneralFailure, true);
    }

    void advance(Clock::time_point now) override {
        send_unsent();
        EchoBase::advance(now);
        forget_late();
    }

    Clock::time_point next_check(Clock::time_point until) const override {
        until = EchoBase::next_check(until);
        if (unsent_.empty()) return until;
        // A socket that refused is tried again a little later; the pace has its own moment.
        return std::min(until, refusing_ ? now() + milliseconds(5) : std::max(now(), pace_));
    }

    std::optional<std::uint64_t> dropped() const override { return dropped_; }

    // Sends the echo request; Later when the socket cannot take it now (its buffer is full of
    // requests waiting for their neighbour, or the neighbour table is). Failed finishes it.
    Sent try_send(std::uint32_t token, Request& r) {
        // A sequence number no request in flight holds, so a reply names exactly one request;
        // the widest window leaves one free.
        static_assert(kScanParallelMax <= 1 << 16);
        if (!r.seq_held) {
            do r.seq = next_seq_++;
            while (by_seq_.count(r.seq));
            by_seq_[r.seq] = token;
            late_.erase(r.seq);
            r.seq_held = true;
        }
        std::uint8_t packet[8 + kPayload] = {};
        packet[0] = ICMP_ECHO;
        packet[4] = ident_ >> 8;
        packet[5] = ident_ & 0xff;
        packet[6] = r.seq >> 8;
        packet[7] = r.seq & 0xff;
        std::memcpy(packet + 8, &cookie_, 4);
        std::memcpy(packet + 12, &token, 4);
        const std::uint16_t sum = checksum(packet, sizeof packet);
        packet[2] = sum >> 8;
        packet[3] = sum & 0xff;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr = *r.address;
        // An ICMP error for an earlier probe can fail the next send once: retry it.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Taken before the send: a reply can only come after it.
            const auto at = now();
            if (calls_->send_to(fd_, packet, sizeof packet, to) ==
                static_cast<ssize_t>(sizeof packet)) {
                pace_ = std::max(pace_, at - kSendBurst * kSendInterval) + kSendInterval;
                r.unsent = false;
                start_clock(token, r, at);
                r.sent_at = at;
                refusing_ = false;
                return Sent::Yes;
            }
            if (errno == EAGAIN || errno == ENOBUFS) {
                if (!refusing_) refusing_since_ = now();
                // No sign of a lost answer: its time-out starts only once it is sent.
                refusing_ = true;
                return Sent::Later;
            }
            if (errno != EHOSTUNREACH && errno != ENETUNREACH && errno != ECONNREFUSED &&
                errno != EHOSTDOWN && errno != EINTR)
                break;
        }
        finish(token, kPingGeneralFailure);
        return Sent::Failed;
    }

    void forget(Request& r) override {
        if (r.seq_held) by_seq_.erase(r.seq);
    }

    // A request given up for its time-out is remembered a while, so that an answer still on its
    // way shows the load that delayed it.
    bool timed_out(const Request& r) override {
        if (r.seq_held && r.address) late_[r.seq] = {r.address->s_addr, now() + 2 * timeout_};
        return false;
    }

    void forget_late() {
        const auto now = this->now();
        if (now < next_late_sweep_) return;
        next_late_sweep_ = now + milliseconds(200);
        std::erase_if(late_, [&](const auto& l) { return l.second.until <= now; });
    }

    void wait_until(Clock::time_point until) override { calls_->wait(fd_, until); }

    void receive() override {
        // Bounded against a flood, above what the largest receive buffer holds: everything
        // queued before the call is read.
        for (int n = 0; n < (1 << 16); ++n) {
            std::uint8_t buf[1500];
            sockaddr_in from{};
            std::optional<Clock::time_point> arrived;
            const ssize_t got = calls_->receive(fd_, buf, sizeof buf, from, arrived);
            if (got < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                continue;  // a pending ICMP error of some earlier probe
            }
            take(buf, static_cast<std::size_t>(got), from.sin_addr, arrived.value_or(now()));
        }
        // A reply the kernel dropped may have been one of ours: a sign of load, so the silent
        // addresses are asked again.
        if (const auto d = calls_->drops(fd_)) {
            if (*d > dropped_.value_or(0)) note_load();
            dropped_ = *d;
        }
    }

    // A reply counts when it arrived within the time-out of its request, however late it is read.
    void take(const std::uint8_t* buf, std::size_t len, in_addr from, Clock::time_point arrived) {
        if (raw_) {  // a raw socket hands over the IP header too
            if (len < 20) return;
            const std::size_t header = (buf[0] & 0x0f) * 4u;
            if (header < 20 || len < header) return;
            buf += header;
            len -= header;
        }
        if (len < 8 + kPayload || buf[0] != ICMP_ECHOREPLY || buf[1] != 0) return;
        // A datagram socket's identifier is the kernel's, which matches replies to it already.
        if (raw_ && ((buf[4] << 8) | buf[5]) != ident_) return;
        const std::uint16_t seq = static_cast<std::uint16_t>((buf[6] << 8) | buf[7]);
        std::uint32_t cookie, echoed;
        std::memcpy(&cookie, buf + 8, 4);
        std::memcpy(&echoed, buf + 12, 4);
        if (cookie != cookie_) return;
        const auto it = by_seq_.find(seq);
        if (it == by_seq_.end()) {
            const auto l = late_.find(seq);
            if (l != late_.end() && l->second.address == from.s_addr) {
                note_load();  // the answer of a request given up too early
                late_.erase(l);
            }
            return;
        }
        const std::uint32_t token = it->second;
        const auto r = requests_.find(token);
        if (echoed != token || r == requests_.end() || r->second.address->s_addr != from.s_addr)
            return;
        const auto took = arrived - r->second.sent_at;
        if (took >= timeout_ / 2) note_load();
        if (took >= timeout_) {
            finish(token, kPingTimedOut);  // came after its time-out, read before it was applied
            return;
        }
        finish(token, kPingSuccess);
    }

    struct Late {
        in_addr_t address;
        Clock::time_point until;
    };

    int fd_;
    bool raw_;
    std::unique_ptr<EchoSocketCalls> calls_;
    milliseconds patience_;
    std::optional<std::uint64_t> dropped_;
    std::uint32_t cookie_;
    std::uint16_t ident_, next_seq_;
    std::map<std::uint16_t, std::uint32_t> by_seq_;
    std::map<std::uint16_t, Late> late_;  // requests given up for their time-out, by sequence
    Clock::time_point next_late_sweep_;
    std::deque<std::uint32_t> unsent_;  // tokens the socket could not take yet
    bool refusing_ = false;             // the last send was refused, since refusing_since_
    Clock::time_point refusing_since_;
    Clock::time_point pace_{};  // the next request leaves at this moment at the earliest
    std::vector<Text> limits_;
};

// ---- the system ping ----

// How long process `pid` (exited, not yet reaped) waited on a run queue in all; nullopt where
// the system does not tell.
std::optional<std::chrono::nanoseconds> time_waiting_for_cpu(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/schedstat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[128] = {};
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return std::nullopt;
    // Time on a processor, time waiting for one, time slices (nanoseconds, nanoseconds, count).
    unsigned long long on_cpu = 0, waiting = 0, slices = 0;
    if (std::sscanf(text, "%llu %llu %llu", &on_cpu, &waiting, &slices) != 3 || slices == 0)
        return std::nullopt;  // all zero: the kernel keeps no such account
    return std::chrono::nanoseconds(waiting);
}

const char* ping_program() {
    for (const char* p : {"/usr/bin/ping", "/bin/ping"})
        if (access(p, X_OK) == 0) return p;
    return nullptr;
}

class CommandEcho final : public EchoBase {
  public:
    CommandEcho(const char* program, milliseconds timeout)
        : EchoBase(timeout),
          program_(program),
          wait_(std::max<long long>(
              1, std::chrono::duration_cast<std::chrono::seconds>(timeout).count())) {}
    ~CommandEcho() override {
        for (auto& [token, r] : requests_) forget(r);
    }

  private:
    // Processes at once; the requests beyond wait for a free one, and their time-out starts when
    // their process does.
    static constexpr int kMaxChildren = 128;
    // A child's exit status is its verdict: it is stopped only when it is still running this
    // long after its own wait (-W) should have ended it, as a process that hangs.
    static constexpr std::chrono::seconds kChildGrace{5};
    // A child's wait is judged by its own clock, and a busy machine holds up the child and the
    // delivery of its answer alike. Once load was met, the children wait this long at least, so
    // that a busy machine still gets a verdict it can trust.
    static constexpr std::chrono::seconds kLoadedWait{3};

    // A name's lookup has the time-out; a running child its wait and the grace.
    milliseconds time_allowed(const Request& r) const override {
        return r.child > 0 ? r.wait + kChildGrace : timeout_;
    }
    // A child given up is the sign of a load that also held up its answer, and its silence
    // tells nothing.
    bool timed_out(const Request& r) override {
        if (r.child <= 0) return false;
        note_load();
        return true;
    }

    void send(std::uint32_t token, Request& r) override {
        if (running_ >= kMaxChildren || !spawn(token, r)) {
            stop_clock(r);
            queue_.push_back(token);
        }
    }

    bool busy() const override { return running_ > 0 || !queue_.empty(); }

    // Starts the system ping on the request's address; false when no process can be had now.
    bool spawn(std::uint32_t token, Request& r) {
        // The address is passed as the dotted text of its four parsed bytes, after "--": no
        // typed text ever reaches the command line.
        char dotted_text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &*r.address, dotted_text, sizeof dotted_text);
        r.wait = met_load() ? std::max(wait_, kLoadedWait) : wait_;
        const std::string wait = std::to_string(r.wait.count());
        std::vector<std::string> args = {"ping", "-n", "-q", "-c",       "1",
                                         "-W",   wait, "--", dotted_text};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, program_, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return false;
        r.child = pid;
        start_clock(token, r);
        r.sent_at = now();
        ++running_;
        return true;
    }

    void forget(Request& r) override {
        if (r.child > 0) {
            kill(r.child, SIGKILL);
            waitpid(r.child, nullptr, 0);
            r.child = 0;
            --running_;
        }
    }

    void receive() override {
        struct Done {
            std::uint32_t token;
            std::int32_t status;
            bool doubtful;
        };
        std::vector<Done> done;
        const auto now = this->now();
        for (auto& [token, r] : requests_) {
            if (r.child <= 0) continue;
            // Seen exited but left unreaped, so that its scheduling can still be read.
            siginfo_t info{};
            const auto id = static_cast<id_t>(r.child);
            if (waitid(P_PID, id, &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                info.si_pid != r.child)
                continue;
            const auto queued = time_waiting_for_cpu(r.child);
            int status = 0;
            waitpid(r.child, &status, 0);
            r.child = 0;
            --running_;
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            const auto lived = now - r.sent_at;
            bool doubtful = false;
            if (ok) {
                // As with a socket's answer: one in the second half of the wait shows a load
                // that may have held others up beyond it.
                if (2 * lived >= r.wait) note_load();
            } else {
                // A silent address keeps its child for the wait and little more: more shows
                // that children or their answers are not scheduled, which may have cost an
                // answer. This time is also this process's own delay in seeing the exit, so it
                // only asks again.
                if (lived > r.wait + std::chrono::seconds(1)) note_load();
                // A child that waited for a processor as long as its whole wait may have seen
                // its answer only after its own clock had given up on it: its silence tells
                // nothing.
                doubtful = queued && *queued >= r.wait;
                if (doubtful) note_load();
            }
            done.push_back({token, ok ? kPingSuccess : kPingTimedOut, doubtful});
        }
        for (const auto& d : done) finish(d.token, d.status, false, d.doubtful);
        while (!queue_.empty() && running_ < kMaxChildren) {
            const auto it = requests_.find(queue_.front());
            if (it != requests_.end() && !spawn(it->first, it->second)) {
                // Not even one process to be had: the request cannot be sent at all.
                if (running_ == 0)
                    finish(queue_.front(), kPingGeneralFailure);
                else
                    break;
            }
            queue_.pop_front();
        }
    }

    void wait_until(Clock::time_point until) override {
        const auto left = until - now();
        if (left > Clock::duration::zero()) std::this_thread::sleep_for(left);
    }

    const char* program_;
    std::chrono::seconds wait_;  // the system ping's own wait for its answer when unloaded

    int running_ = 0;
    std::deque<std::uint32_t> queue_;
};

std::unique_ptr<Echo> icmp_socket_echo(bool raw, milliseconds timeout,
                                       std::unique_ptr<EchoSocketCalls> calls = nullptr,
                                       milliseconds patience = kSendPatience) {
    const int fd =
        socket(AF_INET, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (fd < 0) return nullptr;
    if (!calls) calls = std::make_unique<EchoSocketCalls>();
    return std::make_unique<SocketEcho>(fd, raw, timeout, std::move(calls), patience);
}

// The system ping, once it has shown that it may send: it needs its own capability, which a
// restricted process cannot pass on.
std::unique_ptr<Echo> command_echo(milliseconds timeout, bool probe) {
    const char* program = ping_program();
    if (!program) return nullptr;
    auto echo = std::make_unique<CommandEcho>(program, timeout);
    if (!probe) return echo;
    return probed_on_loopback(std::move(echo), ping_answered, std::chrono::seconds(5));
}

}  // namespace

std::optional<long> neighbour_limit(const std::string& text) {
    long n = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && n < (1L << 40); ++i)
        n = n * 10 + (text[i] - '0');
    if (i == 0 || (i < text.size() && text.substr(i) != "\n")) return std::nullopt;
    return n;
}

std::vector<Text> echo_room_limits(const EchoRoom& room) {
    const auto n = [](std::uint64_t v) { return decimal(v); };
    std::vector<Text> lines = {
        fill(tr(u"kadmar: scan: %1 echo requests in flight at most, %2 sent a second at most"),
             {n(room.in_flight), n(static_cast<std::uint64_t>(kSendRate))})};
    // Each absent address on this machine's own networks holds an entry for the three seconds
    // its neighbour is asked for; past the limit, sends wait until entries fail and are freed.
    // Unread, it is only worth a word where the window is wider than Debian's default.
    constexpr std::size_t kDefaultNeighbours = 1024;
    if (!room.neighbours && room.in_flight > kDefaultNeighbours)
        lines.push_back(
            fill(tr(u"kadmar: scan: the neighbour table's limit (net.ipv4.neigh.default."
                    u"gc_thresh3) cannot be read here; where it is below %1, requests to absent "
                    u"addresses of this machine's own networks wait for room"),
                 {n(room.in_flight)}));
    else if (room.neighbours && static_cast<std::uint64_t>(*room.neighbours) < room.in_flight)
        lines.push_back(fill(tr(u"kadmar: scan: the neighbour table holds %1 entries "
                                u"(net.ipv4.neigh.default.gc_thresh3): requests to absent "
                                u"addresses of this machine's own networks wait for room, about "
                                u"%1 every 3 s"),
                             {n(static_cast<std::uint64_t>(*room.neighbours))}));
    // Read back, the buffer is twice what was set: the bytes raise_buffer aims at.
    if (room.send_buffer < room.wanted_send_buffer)
        lines.push_back(fill(tr(u"kadmar: scan: the socket's send buffer got %1 bytes of the %2 "
                                u"wanted (net.core.wmem_max; more with CAP_NET_ADMIN): requests "
                                u"wait for room as it fills"),
                             {n(room.send_buffer), n(room.wanted_send_buffer)}));
    return lines;
}

void EchoSocketCalls::prepare(int fd) {
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
}

ssize_t EchoSocketCalls::send_to(int fd, const void* data, std::size_t size,
                                 const sockaddr_in& to) {
    return sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void EchoSocketCalls::wait(int fd, Clock::time_point until) {
    // To the nanosecond: the pace waits for a few microseconds at a time.
    const auto left = std::clamp<Clock::duration>(until - now(), Clock::duration::zero(),
                                                  std::chrono::seconds(60));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec wait{
        static_cast<time_t>(seconds.count()),
        static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
    pollfd p{fd, POLLIN, 0};
    ppoll(&p, 1, &wait, nullptr);
}

ssize_t EchoSocketCalls::receive(int fd, std::uint8_t* buf, std::size_t size, sockaddr_in& from,
                                 std::optional<Clock::time_point>& arrived) {
    iovec io{buf, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(std::uint32_t))];
    msghdr m{};
    m.msg_name = &from;
    m.msg_namelen = sizeof from;
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(fd, &m, MSG_DONTWAIT);
    if (got < 0) return got;
    arrived.reset();
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET) continue;
        if (c->cmsg_type == SCM_TIMESTAMPNS && c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
            timespec stamp;
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            // The stamp is wall-clock time: carried over to this clock by its age.
            timespec wall;
            clock_gettime(CLOCK_REALTIME, &wall);
            const auto age = std::chrono::seconds(wall.tv_sec - stamp.tv_sec) +
                             std::chrono::nanoseconds(wall.tv_nsec - stamp.tv_nsec);
            const auto here = now();
            arrived = age > Clock::duration::zero()
                          ? here - std::chrono::duration_cast<Clock::duration>(age)
                          : here;
        } else if (c->cmsg_type == SO_RXQ_OVFL && c->cmsg_len >= CMSG_LEN(sizeof(std::uint32_t))) {
            std::uint32_t n;
            std::memcpy(&n, CMSG_DATA(c), sizeof n);
            queue_overflows_ = n;
        }
    }
    return got;
}

std::optional<std::uint64_t> EchoSocketCalls::drops(int fd) {
    std::uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t len = sizeof info;
    if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info, &len) == 0 &&
        len > SK_MEMINFO_DROPS * sizeof info[0])
        return info[SK_MEMINFO_DROPS];
    return queue_overflows_;
}

std::unique_ptr<Echo> socket_echo(IcmpMethod method, milliseconds timeout, SendTo send_to,
                                  milliseconds patience) {
    if (method != IcmpMethod::Datagram && method != IcmpMethod::Raw) return nullptr;
    return icmp_socket_echo(method == IcmpMethod::Raw, timeout,
                            std::make_unique<SendingCalls>(std::move(send_to)), patience);
}

std::unique_ptr<Echo> socket_echo_on(int fd, bool raw, milliseconds timeout,
                                     std::unique_ptr<EchoSocketCalls> calls,
                                     milliseconds patience) {
    return std::make_unique<SocketEcho>(fd, raw, timeout, std::move(calls), patience);
}

std::unique_ptr<Echo> make_echo(const EchoOptions& o) {
    switch (o.method) {
        case IcmpMethod::Datagram:
            return icmp_socket_echo(false, o.timeout);
        case IcmpMethod::Raw:
            return icmp_socket_echo(true, o.timeout);
        case IcmpMethod::Command:
            return command_echo(o.timeout, false);
        case IcmpMethod::Wmi:
        case IcmpMethod::IcmpApi:
            return nullptr;
        case IcmpMethod::Automatic:
            break;
    }
    if (auto e = icmp_socket_echo(false, o.timeout)) return e;
    if (auto e = icmp_socket_echo(true, o.timeout)) return e;
    return command_echo(o.timeout, true);
}

}  // namespace kadmar

// Echo requests on Windows: WMI's Win32_PingStatus where the class answers, else the ICMP API.
// Either way many requests are in flight at once on the calling thread: WMI queries run
// semi-synchronously and are polled, ICMP requests complete through an APC in an alertable wait.
// WMI is asked once per scan whether it can ping at all, not once per address.
// The order matters: winsock2.h before windows.h, and icmpapi.h last, after the declaration of the
// APC routine type (winternl.h) that it takes only when told so.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winternl.h>
#define PIO_APC_ROUTINE_DEFINED
#include <iphlpapi.h>
#include <icmpapi.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>
// clang-format on

#include "net/ping_win32.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

#include "base/system_dll_win32.h"
#include "net/echo_engine.h"
#include "net/ipv4.h"
#include "net/lookup.h"
#include "net/sockets.h"

namespace kadmar {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A result the service does not deliver by this long after its own time-out counts as none.
constexpr milliseconds kGrace{500};

// ---- COM and WMI ----

// COM on this thread for as long as the object lives; a thread already in another apartment
// keeps it.
class ComScope {
  public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    HRESULT hr_;
};

template <class T>
class Com {
  public:
    Com() = default;
    explicit Com(T* p) : p_(p) {}
    Com(Com&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Com& operator=(Com&& o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Com() {
        if (p_) p_->Release();
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    T** put() { return &p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

class Bstr {
  public:
    explicit Bstr(const Text& t)
        : b_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(t.data()),
                               static_cast<UINT>(t.size()))) {}
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return b_; }

  private:
    BSTR b_;
};

// The WMI services of the local computer's default namespace at the impersonation level
// "impersonate", the same binding as the moniker kWmiMoniker gives a script.
Com<IWbemServices> connect_wmi() {
    Com<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(locator.put()))))
        return {};
    Com<IWbemServices> services;
    const Bstr ns(u"ROOT\\CIMV2");
    if (FAILED(locator->ConnectServer(ns.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      services.put())))
        return {};
    if (FAILED(CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                 RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                 EOAC_NONE)))
        return {};
    return services;
}

// Starts the query for one address; its objects are fetched as they come.
HRESULT start_query(IWbemServices* services, const Text& address, Com<IEnumWbemClassObject>& out) {
    const Bstr language(u"WQL");
    const Bstr query(wql_ping_query(address));
    const HRESULT hr = services->ExecQuery(language.get(), query.get(),
                                           WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                           nullptr, out.put());
    // The enumerator is a proxy of its own and needs the same impersonation; where the service
    // runs in this process there is no proxy and the call fails harmlessly.
    if (SUCCEEDED(hr))
        CoSetProxyBlanket(out.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                          RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    return hr;
}

std::optional<std::int32_t> status_code(IWbemClassObject* object) {
    VARIANT v;
    VariantInit(&v);
    std::optional<std::int32_t> out;
    if (SUCCEEDED(object->Get(L"StatusCode", 0, &v, nullptr, nullptr))) {
        VARIANT n;
        VariantInit(&n);
        if (v.vt != VT_NULL && v.vt != VT_EMPTY && SUCCEEDED(VariantChangeType(&n, &v, 0, VT_I4)))
            out = n.lVal;
        VariantClear(&n);
    }
    VariantClear(&v);
    return out;
}

enum class Fetch { More, Done, Failed };

// Takes the objects delivered so far into `statuses`, waiting at most `wait_ms` for the next.
Fetch fetch(IEnumWbemClassObject* objects, PingStatuses& statuses, long wait_ms,
            HRESULT* error = nullptr) {
    for (int n = 0; n < 64; ++n) {
        IWbemClassObject* object = nullptr;
        ULONG returned = 0;
        const HRESULT hr = objects->Next(wait_ms, 1, &object, &returned);
        if (returned == 1 && object) {
            statuses.push_back(status_code(object));
            object->Release();
            continue;
        }
        if (hr == WBEM_S_TIMEDOUT) return Fetch::More;
        if (hr == WBEM_S_FALSE || hr == WBEM_S_NO_ERROR) return Fetch::Done;
        if (error) *error = hr;
        return Fetch::Failed;
    }
    return Fetch::More;
}

bool class_missing(HRESULT hr) {
    return hr == static_cast<HRESULT>(WBEM_E_NOT_FOUND) ||
           hr == static_cast<HRESULT>(WBEM_E_INVALID_CLASS);
}

class WmiEcho final : public PolledEcho {
  public:
    WmiEcho(Com<IWbemServices> services, milliseconds timeout)
        : services_(std::move(services)), timeout_(timeout) {}

  private:
    void begin(std::uint32_t token, const Text& address) override {
        queue_.emplace_back(token, address);
        send_queued();
    }

    void receive() override {
        for (auto& [token, q] : queries_)
            if (q.fetched == Fetch::More) q.fetched = fetch(q.objects.get(), q.statuses, 0);
    }

    void advance(Clock::time_point now) override {
        finish_fetched(now);
        send_queued();
    }

    // The service delivers on its own threads; polling is all there is.
    Clock::time_point next_check(Clock::time_point) const override {
        return Clock::now() + milliseconds(5);
    }
    void wait_until(Clock::time_point until) override {
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        Sleep(static_cast<DWORD>(std::max<long long>(0, left.count())));
    }

    // Queries at once; the rest wait, their time-out not yet started.
    static constexpr std::size_t kMaxQueries = 64;

    struct Query {
        Com<IEnumWbemClassObject> objects;
        PingStatuses statuses;
        Clock::time_point deadline;
        Fetch fetched = Fetch::More;
    };

    void send_queued() {
        while (!queue_.empty() && queries_.size() < kMaxQueries) {
            auto [token, address] = std::move(queue_.front());
            queue_.pop_front();
            Query q;
            if (FAILED(start_query(services_.get(), address, q.objects))) {
                finish(token, {});
                continue;
            }
            q.deadline = Clock::now() + timeout_ + kGrace;
            queries_.emplace(token, std::move(q));
        }
    }

    void finish_fetched(Clock::time_point now) {
        for (auto it = queries_.begin(); it != queries_.end();) {
            if (it->second.fetched == Fetch::More && now < it->second.deadline) {
                ++it;
                continue;
            }
            // A query that failed or ran out of time delivered what it had: no answer unless its
            // last object says so.
            finish(it->first, std::move(it->second.statuses));
            it = queries_.erase(it);
        }
    }

    ComScope com_;  // declared first: COM outlives the interfaces below
    Com<IWbemServices> services_;
    milliseconds timeout_;
    std::deque<std::pair<std::uint32_t, Text>> queue_;
    std::map<std::uint32_t, Query> queries_;
};

// ---- the ICMP API ----

// The ICMP API's functions, bound from the system folder (base/system_dll_win32.h).
struct IcmpApi {
    decltype(&IcmpCreateFile) create = nullptr;
    decltype(&IcmpCloseHandle) close = nullptr;
    decltype(&IcmpSendEcho2) send = nullptr;
    decltype(&IcmpParseReplies) parse = nullptr;
};
const IcmpApi* icmp_api() {
    static const IcmpApi api = [] {
        constexpr wchar_t kDll[] = L"iphlpapi.dll";
        return IcmpApi{system_function<decltype(&IcmpCreateFile)>(kDll, "IcmpCreateFile"),
                       system_function<decltype(&IcmpCloseHandle)>(kDll, "IcmpCloseHandle"),
                       system_function<decltype(&IcmpSendEcho2)>(kDll, "IcmpSendEcho2"),
                       system_function<decltype(&IcmpParseReplies)>(kDll, "IcmpParseReplies")};
    }();
    return api.create && api.close && api.send && api.parse ? &api : nullptr;
}

class IcmpEcho final : public PolledEcho {
  public:
    IcmpEcho(const IcmpApi& api, HANDLE handle, milliseconds timeout)
        : api_(api), handle_(handle), timeout_(timeout) {}

    ~IcmpEcho() override {
        api_.close(handle_);
        // Closing cancels what is in flight; its APCs still write into the reply buffers, so
        // they are waited for (bounded), and a request whose APC never came is left allocated.
        const auto until = Clock::now() + timeout_ + kGrace;
        while (Clock::now() < until && any_sent()) SleepEx(10, TRUE);
        for (auto& [token, r] : requests_)
            if (r->sent && !r->completed) r.release();
        for (auto& r : answered_)
            if (!r->completed) r.release();
    }

  private:
    void begin(std::uint32_t token, const Text& address) override {
        auto r = std::make_unique<Request>();
        r->token = token;
        // The name's lookup, if any, and the echo share the one time-out.
        r->deadline = Clock::now() + timeout_ + kGrace;
        Request& req = *requests_.emplace(token, std::move(r)).first->second;
        if (const auto a = parse_dotted(address)) {
            send(req, *a);
            return;
        }
        req.name = lookup_name(address);
        if (!req.name) {
            finish(token, kPingGeneralFailure);
            return;
        }
        req.lookup = NameLookup::start(*req.name, resolve_ipv4);
    }

    Clock::time_point next_check(Clock::time_point until) const override {
        for (const auto& [token, r] : requests_) {
            if (!r->sent) until = std::min(until, Clock::now() + milliseconds(5));
            if (r->waiting) continue;
            until = std::min(until, r->deadline);
        }
        return until;
    }

    // The APCs of replies that came while this thread did not wait run now, before any
    // time-out is applied.
    void receive() override { SleepEx(0, TRUE); }

    // Alertable, so that the replies' APCs run.
    void wait_until(Clock::time_point until) override {
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        SleepEx(static_cast<DWORD>(std::max<long long>(0, left.count())), TRUE);
    }

    static constexpr WORD kPayload = 32;
    static constexpr DWORD kReplySize =
        sizeof(ICMP_ECHO_REPLY) + kPayload + 8 + sizeof(IO_STATUS_BLOCK) + 64;

    struct Request {
        std::uint32_t token = 0;
        Clock::time_point deadline;
        std::optional<std::string> name;
        std::shared_ptr<NameLookup> lookup;
        Ipv4 address{};
        bool sent = false;                // an APC is to come
        bool waiting = false;             // the system had no room for it yet
        volatile bool completed = false;  // it came
        alignas(8) unsigned char reply[kReplySize] = {};
    };

    static VOID NTAPI on_reply(PVOID context, PIO_STATUS_BLOCK, ULONG) {
        static_cast<Request*>(context)->completed = true;
    }

    void send(Request& r, const Ipv4& a) {
        r.address = a;
        const auto left =
            std::chrono::duration_cast<milliseconds>(r.deadline - kGrace - Clock::now());
        const DWORD wait = static_cast<DWORD>(std::max<long long>(1, left.count()));
        IPAddr to;
        std::memcpy(&to, a.data(), 4);
        char payload[kPayload];
        std::memset(payload, 'a', sizeof payload);
        const DWORD n = api_.send(handle_, nullptr, on_reply, &r, to, payload, kPayload, nullptr,
                                  r.reply, kReplySize, wait);
        const DWORD error = n == 0 ? GetLastError() : 0;
        if (n == 0 && error == ERROR_IO_PENDING) {
            r.sent = true;
            refusing_ = false;
            return;
        }
        if (n == 0 && (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ||
                       error == ERROR_NO_SYSTEM_RESOURCES || error == WSAENOBUFS)) {
            // No room for it now: sent again later, its time-out starting then.
            if (!refusing_) refusing_since_ = Clock::now();
            refusing_ = true;
            r.waiting = true;
            r.deadline = Clock::time_point::max();
            unsent_.push_back(r.token);
            return;
        }
        if (n > 0) {
            // Answered at once. Whether an APC follows is not promised: keep the buffer.
            r.sent = true;
            finish(r.token, reply_status(r));
            return;
        }
        finish(r.token, kPingGeneralFailure);
    }

    std::int32_t reply_status(const Request& r) {
        // IcmpParseReplies changes the buffer's pointers in place: read it once only.
        const DWORD n = api_.parse(const_cast<unsigned char*>(r.reply), kReplySize);
        if (n == 0) {
            const DWORD e = GetLastError();
            return e >= IP_STATUS_BASE && e <= IP_STATUS_BASE + 100 ? static_cast<std::int32_t>(e)
                                                                    : kPingGeneralFailure;
        }
        ICMP_ECHO_REPLY reply;
        std::memcpy(&reply, r.reply, sizeof reply);
        IPAddr from;
        std::memcpy(&from, r.address.data(), 4);
        // A reply from another address (an error a router sent back) is no answer.
        if (reply.Status == IP_SUCCESS && reply.Address != from) return kPingGeneralFailure;
        // The system's round-trip time judges the answer, however late its APC ran.
        if (reply.Status == IP_SUCCESS && reply.RoundTripTime >= timeout_.count() / 2) note_load();
        if (reply.Status == IP_SUCCESS && reply.RoundTripTime >= timeout_.count())
            return kPingTimedOut;
        return static_cast<std::int32_t>(reply.Status);
    }

    // Sends what waits for room, oldest first, until the system refuses again; refusing
    // everything for the whole patience is for good.
    void send_unsent() {
        while (!unsent_.empty()) {
            const auto it = requests_.find(unsent_.front());
            if (it == requests_.end() || !it->second->waiting) {
                unsent_.pop_front();
                continue;
            }
            const std::uint32_t token = unsent_.front();
            Request& r = *it->second;
            r.waiting = false;
            r.deadline = Clock::now() + timeout_ + kGrace;
            unsent_.pop_front();
            send(r, Ipv4(r.address));  // may finish it
            const auto again = requests_.find(token);
            if (again != requests_.end() && again->second->waiting) {  // refused again
                unsent_.pop_back();
                unsent_.push_front(token);
                break;
            }
        }
        if (unsent_.empty() || Clock::now() - refusing_since_ < kSendPatience) return;
        for (const auto token : std::exchange(unsent_, {}))
            if (const auto it = requests_.find(token);
                it != requests_.end() && it->second->waiting) {
                PolledEcho::finish(token, {kPingGeneralFailure}, true);
                requests_.erase(it);
            }
    }

    void advance(Clock::time_point now) override {
        send_unsent();
        std::vector<std::pair<std::uint32_t, std::int32_t>> done;
        std::vector<std::pair<Request*, Ipv4>> resolved;
        for (auto& [token, r] : requests_) {
            if (r->waiting) continue;
            if (r->sent) {
                if (r->completed)
                    done.emplace_back(token, reply_status(*r));
                else if (now >= r->deadline)
                    done.emplace_back(token, kPingTimedOut);
                continue;
            }
            if (now >= r->deadline) {
                done.emplace_back(token, kPingTimedOut);  // the name's lookup took too long
                continue;
            }
            if (!r->lookup) {
                r->lookup = NameLookup::start(*r->name, resolve_ipv4);  // a free thread now?
                continue;
            }
            if (const auto result = r->lookup->result()) {
                if (*result)
                    resolved.emplace_back(r.get(), **result);
                else
                    done.emplace_back(token, kPingGeneralFailure);
            }
        }
        for (const auto& [token, status] : done) finish(token, status);
        for (const auto& [r, a] : resolved) send(*r, a);
    }

    // The result goes out; the request is dropped once no APC can touch it any more.
    void finish(std::uint32_t token, std::int32_t status) {
        PolledEcho::finish(token, {status});
        const auto it = requests_.find(token);
        if (it == requests_.end()) return;
        if (it->second->sent && !it->second->completed) answered_.push_back(std::move(it->second));
        requests_.erase(it);
        std::erase_if(answered_, [](const auto& r) { return r->completed; });
    }

    bool any_sent() const {
        for (const auto& [token, r] : requests_)
            if (r->sent && !r->completed) return true;
        for (const auto& r : answered_)
            if (!r->completed) return true;
        return false;
    }

    // How long the system may refuse every request before those waiting count as refused.
    static constexpr std::chrono::seconds kSendPatience{10};

    const IcmpApi& api_;
    HANDLE handle_;
    milliseconds timeout_;
    std::map<std::uint32_t, std::unique_ptr<Request>> requests_;
    std::deque<std::uint32_t> unsent_;  // requests the system had no room for yet
    bool refusing_ = false;             // the last send was refused, since refusing_since_
    Clock::time_point refusing_since_;
    // Reported, but the APC that writes into their buffers is still to come.
    std::vector<std::unique_ptr<Request>> answered_;
};

std::unique_ptr<Echo> icmp_echo(milliseconds timeout) {
    const IcmpApi* api = icmp_api();
    if (!api) return nullptr;
    const HANDLE h = api->create();
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<IcmpEcho>(*api, h, timeout);
}

// The ICMP API once it has shown that it may send, by an answer or a time-out from the loopback
// address: under Wine it needs an ICMP socket of the Linux host, which an unprivileged process
// is refused, and then every address would seem silent.
std::unique_ptr<Echo> probed_icmp_echo(milliseconds timeout) {
    return probed_on_loopback(
        icmp_echo(timeout),
        [](const PingStatuses& s) {
            return ping_answered(s) || (!s.empty() && s.back() == kPingTimedOut);
        },
        std::chrono::seconds(5));
}

std::unique_ptr<Echo> wmi_echo(milliseconds timeout) {
    ComScope com;  // held while the echo's own scope starts
    auto services = connect_wmi();
    if (!services) return nullptr;
    return std::make_unique<WmiEcho>(std::move(services), timeout);
}

}  // namespace

WmiPing probe_wmi_ping(milliseconds most) {
    ComScope com;
    const auto services = connect_wmi();
    if (!services) return WmiPing::Unavailable;
    Com<IEnumWbemClassObject> objects;
    HRESULT hr = start_query(services.get(), u"127.0.0.1", objects);
    if (class_missing(hr)) return WmiPing::ClassMissing;
    if (FAILED(hr)) return WmiPing::Unavailable;
    PingStatuses statuses;
    const auto end = Clock::now() + most;
    Fetch f = Fetch::More;
    while (f == Fetch::More && Clock::now() < end) {
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
        f = fetch(objects.get(), statuses, static_cast<long>(std::min<long long>(left, 100)), &hr);
    }
    if (f == Fetch::Failed && !class_missing(hr)) return WmiPing::Unavailable;
    return statuses.empty() ? WmiPing::ClassMissing : WmiPing::Works;
}

std::unique_ptr<Echo> make_echo(const EchoOptions& o) {
    switch (o.method) {
        case IcmpMethod::Wmi:
            return wmi_echo(o.timeout);
        case IcmpMethod::IcmpApi:
            return icmp_echo(o.timeout);
        case IcmpMethod::Datagram:
        case IcmpMethod::Raw:
        case IcmpMethod::Command:
            return nullptr;
        case IcmpMethod::Automatic:
            break;
    }
    if (probe_wmi_ping(o.timeout + kGrace) == WmiPing::Works)
        if (auto e = wmi_echo(o.timeout)) return e;
    return probed_icmp_echo(o.timeout);
}

}  // namespace kadmar

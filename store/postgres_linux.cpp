// The PostgreSQL engine through libpq, loaded on first use.
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "base/loaded_library_linux.h"
#include "base/messages.h"
#include "store/engines_linux.h"

namespace kadmar {
namespace {

struct Pq {
    decltype(&PQconnectdbParams) connectdb_params;
    decltype(&PQconninfoParse) conninfo_parse;
    decltype(&PQconninfoFree) conninfo_free;
    decltype(&PQconndefaults) conndefaults;
    decltype(&PQfreemem) freemem;
    decltype(&PQsocket) socket;
    decltype(&PQconsumeInput) consume_input;
    decltype(&PQisBusy) is_busy;
    decltype(&PQflush) flush;
    decltype(&PQsetnonblocking) set_nonblocking;
    decltype(&PQstatus) status;
    decltype(&PQerrorMessage) error_message;
    decltype(&PQfinish) finish;
    decltype(&PQprepare) prepare;
    decltype(&PQexecPrepared) exec_prepared;
    decltype(&PQresultStatus) result_status;
    decltype(&PQresultErrorMessage) result_error;
    decltype(&PQntuples) ntuples;
    decltype(&PQnfields) nfields;
    decltype(&PQgetvalue) getvalue;
    decltype(&PQgetlength) getlength;
    decltype(&PQgetisnull) getisnull;
    decltype(&PQftype) ftype;
    decltype(&PQclear) clear;
    decltype(&PQsetNoticeProcessor) set_notice_processor;
    decltype(&PQenterPipelineMode) enter_pipeline;
    decltype(&PQsendPrepare) send_prepare;
    decltype(&PQsendQueryPrepared) send_prepared;
    decltype(&PQpipelineSync) pipeline_sync;
    decltype(&PQgetResult) get_result;
};

const Pq* pq() {
    static const std::optional<Pq> loaded = []() -> std::optional<Pq> {
        LoadedLibrary lib("libpq.so.5");
        Pq p{};
        lib.bind(p.connectdb_params, "PQconnectdbParams");
        lib.bind(p.conninfo_parse, "PQconninfoParse");
        lib.bind(p.conninfo_free, "PQconninfoFree");
        lib.bind(p.conndefaults, "PQconndefaults");
        lib.bind(p.freemem, "PQfreemem");
        lib.bind(p.socket, "PQsocket");
        lib.bind(p.consume_input, "PQconsumeInput");
        lib.bind(p.is_busy, "PQisBusy");
        lib.bind(p.flush, "PQflush");
        lib.bind(p.set_nonblocking, "PQsetnonblocking");
        lib.bind(p.status, "PQstatus");
        lib.bind(p.error_message, "PQerrorMessage");
        lib.bind(p.finish, "PQfinish");
        lib.bind(p.prepare, "PQprepare");
        lib.bind(p.exec_prepared, "PQexecPrepared");
        lib.bind(p.result_status, "PQresultStatus");
        lib.bind(p.result_error, "PQresultErrorMessage");
        lib.bind(p.ntuples, "PQntuples");
        lib.bind(p.nfields, "PQnfields");
        lib.bind(p.getvalue, "PQgetvalue");
        lib.bind(p.getlength, "PQgetlength");
        lib.bind(p.getisnull, "PQgetisnull");
        lib.bind(p.ftype, "PQftype");
        lib.bind(p.clear, "PQclear");
        lib.bind(p.set_notice_processor, "PQsetNoticeProcessor");
        lib.bind(p.enter_pipeline, "PQenterPipelineMode");
        lib.bind(p.send_prepare, "PQsendPrepare");
        lib.bind(p.send_prepared, "PQsendQueryPrepared");
        lib.bind(p.pipeline_sync, "PQpipelineSync");
        lib.bind(p.get_result, "PQgetResult");
        if (!lib.complete()) return std::nullopt;
        return p;
    }();
    return loaded ? &*loaded : nullptr;
}

// libpq's messages span lines; a summary line holds one.
std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (auto& c : text)
        if (c == '\n' || c == '\t') c = ' ';
    return text;
}

// The password as typed and as meant, to be cut out of every message of the library's.
class Secrets {
  public:
    void add(const std::string& text) {
        if (!text.empty()) texts_.push_back(text);
    }
    std::string scrubbed(std::string text) const {
        for (const auto& secret : texts_)
            for (auto at = text.find(secret); at != std::string::npos;
                 at = text.find(secret, at + 1))
                text.replace(at, secret.size(), "…");
        // A parameter the library repeats from a connection string.
        for (auto at = text.find("password="); at != std::string::npos;
             at = text.find("password=", at + 1)) {
            const auto from = at + 9;
            auto end = from;
            const char quote = from < text.size() && text[from] == '\'' ? '\'' : '\0';
            if (quote) ++end;
            while (end < text.size() &&
                   (quote ? text[end] != quote
                          : text[end] != ' ' && text[end] != '&' && text[end] != '"'))
                ++end;
            if (quote && end < text.size()) ++end;
            text.replace(from, end - from, "…");
        }
        return text;
    }

  private:
    std::vector<std::string> texts_;
};

// What keeps a URI from being read, in the program's own words: the library's reason may
// quote the URI, password and all.
std::string uri_fault(const std::string& uri) {
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t i = 0; i < uri.size(); ++i)
        if (uri[i] == '%' && (i + 2 >= uri.size() || !hex(uri[i + 1]) || !hex(uri[i + 2])))
            return "the URI has a \"%\" that is not followed by two hexadecimal digits";
    const auto bracket = uri.find('[');
    if (bracket != std::string::npos && uri.find(']', bracket) == std::string::npos)
        return "the URI has a \"[\" (an IPv6 address) without its \"]\"";
    if (uri.find('?') != std::string::npos)
        return "the URI cannot be read: a parameter after \"?\" is unknown or has no \"=\"";
    return "the URI cannot be read as postgresql://USER@HOST:PORT/DATABASE?PARAMETER=VALUE";
}

// A part of a URI with its %XX decoded.
std::string percent_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string two = text.substr(i + 1, 2);
            char* end = nullptr;
            const long v = std::strtol(two.c_str(), &end, 16);
            if (two.size() == 2 && end == two.c_str() + 2) {
                out.push_back(static_cast<char>(v));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// How long a server may say nothing while the program waits for it.
constexpr int kSilentMs = 60'000;

// "?" becomes "$1", "$2"...; the statements hold no "?" inside a quoted literal, but a literal
// is passed over all the same.
std::string numbered(const std::string& sql) {
    std::string out;
    int n = 0;
    bool quoted = false;
    for (const char c : sql) {
        if (c == '\'') quoted = !quoted;
        if (c == '?' && !quoted)
            out += "$" + std::to_string(++n);
        else
            out.push_back(c);
    }
    return out;
}

constexpr unsigned kBoolType = 16, kTimestamptzType = 1184;

// A time as the session gives it ("2027-01-04 05:59:05.12+00": ISO dates, UTC) in the form the
// program writes and SQLite keeps ("2027-01-04T05:59:05.120Z"), so both engines read back alike.
std::string program_time(std::string_view v) {
    if (v.size() < 22 || v[10] != ' ' || !v.ends_with("+00")) return std::string(v);
    std::string out;
    out.reserve(v.size() + 2);
    out.append(v.substr(0, 10)).append(1, 'T').append(v.substr(11, v.size() - 14));
    const auto point = out.find('.', 19);
    const std::size_t digits = point == std::string::npos ? 0 : out.size() - point - 1;
    if (point == std::string::npos) out += '.';
    if (digits < 3) out.append(3 - digits, '0');
    return out + 'Z';
}

// Statements go out in a pipeline, each with its own sync point: the server inserts one batch
// while the next is made, and a few statements at most are in flight. A query waits for all
// before it; a failure comes out at the next wait, and the transaction is then lost whole.
class PostgresDatabase final : public Database {
  public:
    PostgresDatabase(const Pq& api, PGconn* conn, Secrets secrets,
                     std::chrono::milliseconds lock_wait)
        : api_(api), conn_(conn), secrets_(std::move(secrets)), lock_wait_(lock_wait) {}
    ~PostgresDatabase() override {
        // What is still in flight is waited for: a statement sent is a statement done.
        while (pending_ > 0) {
            try {
                collect(nullptr);
            } catch (const StoreError&) {
            }
        }
        api_.finish(conn_);
    }
    Engine engine() const override { return Engine::Postgres; }

    void exec(const std::string& sql, const std::vector<SqlValue>& params) override {
        send(sql, params);
        while (pending_ > kInFlight) collect(nullptr);
    }
    std::vector<SqlRow> query(const std::string& sql,
                              const std::vector<SqlValue>& params) override {
        send(sql, params);
        std::vector<SqlRow> rows;
        while (pending_ > 1) collect(nullptr);
        collect(&rows);
        return rows;
    }
    // One writer at a time per database: a lock of the transaction, let go at its end, waited
    // for as long as --lock-wait says.
    void begin_writing() override {
        exec("BEGIN", {});
        query("SELECT set_config('lock_timeout', ?, true)",
              {std::to_string(std::max<std::int64_t>(1, lock_wait_.count())) + "ms"});
        try {
            query("SELECT pg_advisory_xact_lock(5418446349058191681)", {});
        } catch (const StoreError&) {
            if (api_.status(conn_) != CONNECTION_OK) throw;
            throw StoreError(to_utf8(
                fill(tr(u"another import has held the store for more than %1 s (--lock-wait)"),
                     {decimal(static_cast<std::int64_t>(lock_wait_.count() / 1000))})));
        }
        query("SELECT set_config('lock_timeout', '0', true)", {});
    }
    void begin_reading() override { exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}); }
    void commit() override { query("COMMIT", {}); }
    void rollback() noexcept override {
        try {
            while (pending_ > 0) {
                try {
                    collect(nullptr);
                } catch (const StoreError&) {
                }
            }
            query("ROLLBACK", {});
        } catch (const StoreError&) {
        }
    }

  private:
    static constexpr int kInFlight = 3;

    // The connection is gone: nothing in flight will come back.
    [[noreturn]] void lost() { dead(secrets_.scrubbed(one_line(api_.error_message(conn_)))); }
    // Nothing more is sent on a connection that is lost or silent: a rollback would wait again.
    [[noreturn]] void dead(const std::string& why) {
        pending_ = 0;
        dead_ = why;
        throw StoreError(why);
    }

    // Until what was sent is out (`out`), or until an answer can be read without blocking; a
    // server silent for kSilentMs ends the wait, and the connection with it.
    void await(bool out) {
        for (;;) {
            const int left = out ? api_.flush(conn_) : api_.is_busy(conn_);
            if (left < 0) lost();
            if (left == 0) return;
            pollfd p{api_.socket(conn_), static_cast<short>(POLLIN | (out ? POLLOUT : 0)), 0};
            const int ready = ::poll(&p, 1, kSilentMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0)
                dead(to_utf8(fill(tr(u"the server has not answered for %1 s"),
                                  {decimal(kSilentMs / 1000)})));
            if (ready < 0 || ((p.revents & POLLIN) && !api_.consume_input(conn_))) lost();
        }
    }

    const std::string& prepared(const std::string& sql) {
        if (const auto it = names_.find(sql); it != names_.end()) return it->second;
        const std::string name = "k" + std::to_string(names_.size() + 1);
        if (!api_.send_prepare(conn_, name.c_str(), numbered(sql).c_str(), 0, nullptr) ||
            !api_.pipeline_sync(conn_))
            lost();
        ++pending_;
        await(true);
        while (pending_ > 0) collect(nullptr);
        return names_.emplace(sql, name).first->second;
    }

    void send(const std::string& sql, const std::vector<SqlValue>& params) {
        if (dead_) throw StoreError(*dead_);
        const std::string& name = prepared(sql);
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* n = std::get_if<std::int64_t>(&params[i]))
                texts[i] = std::to_string(*n);
            else if (const auto* b = std::get_if<bool>(&params[i]))
                texts[i] = *b ? "true" : "false";
            else if (const auto* t = std::get_if<std::string>(&params[i]))
                values[i] = t->c_str();
            else
                continue;
            if (!values[i]) values[i] = texts[i].c_str();
        }
        if (!api_.send_prepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(),
                                nullptr, nullptr, 0) ||
            !api_.pipeline_sync(conn_))
            lost();
        ++pending_;
        await(true);
    }

    // The results of the oldest statement in flight, up to its sync point; its rows into `rows`.
    void collect(std::vector<SqlRow>* rows) {
        std::optional<std::string> error;
        for (;;) {
            await(false);
            PGresult* r = api_.get_result(conn_);
            if (!r) {
                if (api_.status(conn_) != CONNECTION_OK) lost();
                continue;  // the end of one statement's results
            }
            const auto status = api_.result_status(r);
            if (status == PGRES_PIPELINE_SYNC) {
                api_.clear(r);
                break;
            }
            if (status == PGRES_FATAL_ERROR && !error)
                error = secrets_.scrubbed(one_line(api_.result_error(r)));
            if (status == PGRES_TUPLES_OK && rows) take_rows(r, *rows);
            api_.clear(r);
        }
        --pending_;
        if (error) throw StoreError(*error);
    }

    void take_rows(PGresult* r, std::vector<SqlRow>& rows) {
        const int n = api_.ntuples(r), f = api_.nfields(r);
        for (int i = 0; i < n; ++i) {
            SqlRow row;
            for (int c = 0; c < f; ++c) {
                if (api_.getisnull(r, i, c)) {
                    row.emplace_back();
                    continue;
                }
                std::string v(api_.getvalue(r, i, c),
                              static_cast<std::size_t>(api_.getlength(r, i, c)));
                if (api_.ftype(r, c) == kBoolType) v = v == "t" ? "1" : "0";
                if (api_.ftype(r, c) == kTimestamptzType) v = program_time(v);
                row.emplace_back(std::move(v));
            }
            rows.push_back(std::move(row));
        }
    }

    const Pq& api_;
    PGconn* conn_;
    Secrets secrets_;
    std::chrono::milliseconds lock_wait_;
    std::map<std::string, std::string> names_;
    int pending_ = 0;  // statements sent whose sync point has not come back
    std::optional<std::string> dead_;  // why the connection is of no more use
};

void quiet(void*, const char*) {}

}  // namespace

std::unique_ptr<Database> open_postgres(const std::string& uri,
                                        std::chrono::milliseconds lock_wait) {
    const Pq* api = pq();
    if (!api)
        throw StoreError(missing_library("the PostgreSQL client library", "libpq.so.5", "libpq5"));
    // Read first by the library without connecting: a URI it cannot read is said in the
    // program's words, and one it reads gives the password as meant.
    char* parse_error = nullptr;
    PQconninfoOption* options = api->conninfo_parse(uri.c_str(), &parse_error);
    if (parse_error) api->freemem(parse_error);
    if (!options) throw StoreError(uri_fault(uri));
    Secrets secrets;
    for (const PQconninfoOption* o = options; o->keyword; ++o)
        if (std::string_view(o->keyword) == "password" && o->val) secrets.add(o->val);
    api->conninfo_free(options);
    // As typed: between "user:" and "@", and after "password=".
    const auto scheme = uri.find("://");
    const auto at = uri.find('@');
    const auto colon = scheme == std::string::npos ? std::string::npos : uri.find(':', scheme + 3);
    if (at != std::string::npos && colon != std::string::npos && colon < at) {
        secrets.add(uri.substr(colon + 1, at - colon - 1));
        secrets.add(percent_decoded(uri.substr(colon + 1, at - colon - 1)));
    }
    for (auto p = uri.find("password="); p != std::string::npos; p = uri.find("password=", p + 1)) {
        const auto end = uri.find('&', p);
        const std::string typed = uri.substr(p + 9, end == std::string::npos ? end : end - p - 9);
        secrets.add(typed);
        secrets.add(percent_decoded(typed));
    }
    // Every wait bounded: the connection (unless the URI says otherwise, as it may: its
    // parameters come after these), and a server that stops answering over TCP.
    std::vector<const char*> keywords = {"connect_timeout", "keepalives", "keepalives_idle",
                                         "keepalives_interval", "keepalives_count"};
    std::vector<const char*> values = {"10", "1", "20", "10", "4"};
    // A library older than PostgreSQL 12 knows no tcp_user_timeout, and would refuse it.
    const std::string silent = std::to_string(kSilentMs);
    if (PQconninfoOption* known = api->conndefaults()) {
        for (const PQconninfoOption* o = known; o->keyword; ++o)
            if (std::string_view(o->keyword) == "tcp_user_timeout") {
                keywords.push_back("tcp_user_timeout");
                values.push_back(silent.c_str());
            }
        api->conninfo_free(known);
    }
    keywords.push_back("dbname");
    values.push_back(uri.c_str());
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = api->connectdb_params(keywords.data(), values.data(), 1);
    if (!conn) throw StoreError("out of memory");
    auto failed = [&] {
        const std::string why = secrets.scrubbed(one_line(api->error_message(conn)));
        api->finish(conn);
        throw StoreError(why);
    };
    if (api->status(conn) != CONNECTION_OK) failed();
    api->set_notice_processor(conn, quiet, nullptr);
    if (!api->enter_pipeline(conn) || api->set_nonblocking(conn, 1) != 0) failed();
    auto db = std::make_unique<PostgresDatabase>(*api, conn, std::move(secrets), lock_wait);
    // Times come back in UTC, their dates ISO, whatever the server's or the role's settings.
    db->query("SELECT set_config('TimeZone', 'UTC', false), set_config('DateStyle', 'ISO', false)",
              {});
    return db;
}

}  // namespace kadmar

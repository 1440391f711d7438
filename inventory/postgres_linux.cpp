// The PostgreSQL engine through libpq, loaded on first use.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <map>
#include <optional>

#include "inventory/engines_linux.h"

namespace kadmar {
namespace {

// The libpq functions in use, as pointers. decltype takes their types from the header without
// referring to the functions, so the program links and starts on a machine without libpq.
struct Pq {
    decltype(&PQconnectdb) connectdb;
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
};

// Loads the library on the first call and keeps the outcome, failure included: after a null, later
// calls return null until the program restarts. The handle is not closed, as the pointers must
// stay valid for as long as databases use them.
const Pq* pq() {
    static const std::optional<Pq> loaded = []() -> std::optional<Pq> {
        void* lib = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return std::nullopt;
        Pq p{};
        bool all = true;
        // Casts the symbol to the member's own type and notes a missing one. A single gap rejects
        // the whole table, since callers use the pointers unchecked.
        auto bind = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            all = all && fn;
        };
        bind(p.connectdb, "PQconnectdb");
        bind(p.status, "PQstatus");
        bind(p.error_message, "PQerrorMessage");
        bind(p.finish, "PQfinish");
        bind(p.prepare, "PQprepare");
        bind(p.exec_prepared, "PQexecPrepared");
        bind(p.result_status, "PQresultStatus");
        bind(p.result_error, "PQresultErrorMessage");
        bind(p.ntuples, "PQntuples");
        bind(p.nfields, "PQnfields");
        bind(p.getvalue, "PQgetvalue");
        bind(p.getlength, "PQgetlength");
        bind(p.getisnull, "PQgetisnull");
        bind(p.ftype, "PQftype");
        bind(p.clear, "PQclear");
        bind(p.set_notice_processor, "PQsetNoticeProcessor");
        if (!all) return std::nullopt;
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

// "?" becomes "$1", "$2"...; the statements hold no "?" inside a quoted literal, but a literal
// is passed over all the same.
std::string numbered(const std::string& sql) {
    std::string out;
    int n = 0;
    bool quoted = false;
    for (const char c : sql) {
        // A doubled quote inside a literal flips the state twice and so leaves it as it was. "a =
        // ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2".
        if (c == '\'') quoted = !quoted;
        if (c == '?' && !quoted)
            out += "$" + std::to_string(++n);
        else
            out.push_back(c);
    }
    return out;
}

constexpr unsigned kBoolType = 16;

// One connection, which it owns and closes, and the statements prepared on it. Failures come out
// as StoreError with the server's message on one line; a transaction open at that point stays open
// until the caller rolls it back.
class PostgresDatabase final : public Database {
  public:
    PostgresDatabase(const Pq& api, PGconn* conn) : api_(api), conn_(conn) {}
    ~PostgresDatabase() override { api_.finish(conn_); }
    Engine engine() const override { return Engine::Postgres; }

    void exec(const std::string& sql, const std::vector<SqlValue>& params) override {
        run(sql, params, nullptr);
    }
    std::vector<SqlRow> query(const std::string& sql,
                              const std::vector<SqlValue>& params) override {
        std::vector<SqlRow> rows;
        run(sql, params, &rows);
        return rows;
    }
    // One writer at a time per database: a lock of the transaction, let go at its end.
    void begin_writing() override {
        // BEGIN must come first: outside a transaction the lock would be let go as soon as its own
        // statement ended. A second writer waits in the next line until the first commits or rolls
        // back.
        exec("BEGIN", {});
        query("SELECT pg_advisory_xact_lock(5418446349058191681)", {});
    }
    void commit() override { exec("COMMIT", {}); }
    // Meant for use while another error is being handled, so a failure here, such as a lost
    // connection, is dropped and does not replace that error.
    void rollback() noexcept override {
        try {
            exec("ROLLBACK", {});
        } catch (const StoreError&) {
        }
    }

  private:
    // Prepares each SQL text once per connection and returns its name: "k1", "k2" and so on. A
    // failed text is not stored, so its name is used again. Values belong in parameters, as each
    // differing text would add another statement. The returned reference stays good because
    // std::map does not move its entries.
    const std::string& prepared(const std::string& sql) {
        if (const auto it = names_.find(sql); it != names_.end()) return it->second;
        const std::string name = "k" + std::to_string(names_.size() + 1);
        PGresult* r = api_.prepare(conn_, name.c_str(), numbered(sql).c_str(), 0, nullptr);
        const bool ok = r && api_.result_status(r) == PGRES_COMMAND_OK;
        // Without a result the message is the connection's. It is copied before the clear below,
        // which frees the result's own text; clearing a null result does nothing.
        const std::string why = r ? api_.result_error(r) : api_.error_message(conn_);
        api_.clear(r);
        if (!ok) throw StoreError(one_line(why));
        return names_.emplace(sql, name).first->second;
    }

    void run(const std::string& sql, const std::vector<SqlValue>& params,
             std::vector<SqlRow>* rows) {
        const std::string& name = prepared(sql);
        // Sized in advance, because `values` points into these strings and growing the vector
        // could move them. A value left as nullptr is sent as SQL NULL.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* n = std::get_if<std::int64_t>(&params[i]))
                texts[i] = std::to_string(*n);
            else if (const auto* b = std::get_if<bool>(&params[i]))
                texts[i] = *b ? "true" : "false";
            else if (const auto* t = std::get_if<std::string>(&params[i]))
                texts[i] = *t;
            else
                continue;
            values[i] = texts[i].c_str();
        }
        // Parameters and results travel as text, so no lengths are passed and a parameter ends at
        // its first NUL byte.
        PGresult* r = api_.exec_prepared(conn_, name.c_str(), static_cast<int>(params.size()),
                                         values.data(), nullptr, nullptr, 0);
        const auto status = r ? api_.result_status(r) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const std::string why = r ? api_.result_error(r) : api_.error_message(conn_);
            api_.clear(r);
            throw StoreError(one_line(why));
        }
        if (rows) {
            const int n = api_.ntuples(r), f = api_.nfields(r);
            for (int i = 0; i < n; ++i) {
                SqlRow row;
                for (int c = 0; c < f; ++c) {
                    // Asked first, because PQgetvalue gives an empty string for NULL, just as for
                    // an empty text.
                    if (api_.getisnull(r, i, c)) {
                        row.emplace_back();
                        continue;
                    }
                    std::string v(api_.getvalue(r, i, c),
                                  static_cast<std::size_t>(api_.getlength(r, i, c)));
                    // The server writes booleans as "t" and "f"; callers get "1" and "0".
                    if (api_.ftype(r, c) == kBoolType) v = v == "t" ? "1" : "0";
                    row.emplace_back(std::move(v));
                }
                rows->push_back(std::move(row));
            }
        }
        api_.clear(r);
    }

    const Pq& api_;
    PGconn* conn_;
    std::map<std::string, std::string> names_;
};

// Takes the place of libpq's default, which prints the server's notices to stderr.
void quiet(void*, const char*) {}

}  // namespace

bool is_postgres_uri(const std::string& target) {
    return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

std::string without_password(const std::string& uri) {
    const auto scheme = uri.find("://");
    if (scheme == std::string::npos) return uri;
    const auto start = scheme + 3;
    const auto at = uri.find('@', start);
    const auto slash = uri.find('/', start);
    if (at == std::string::npos || (slash != std::string::npos && slash < at)) {
        // A password may still come as a parameter.
        const auto q = uri.find('?', start);
        return q == std::string::npos ? uri : uri.substr(0, q) + "?…";
    }
    const auto colon = uri.find(':', start);
    std::string out = uri;
    // A colon after the "@" belongs to the port and is left alone. After the scheme,
    // u:p@h:5432/d?a=b becomes u:…@h:5432/d?…, while u@h:5432/d stays as it is.
    if (colon != std::string::npos && colon < at) out = uri.substr(0, colon) + ":…" + uri.substr(at);
    const auto q = out.find('?');
    return q == std::string::npos ? out : out.substr(0, q) + "?…";
}

std::unique_ptr<Database> open_postgres(const std::string& uri) {
    const Pq* api = pq();
    if (!api) throw StoreError("the PostgreSQL client library (libpq.so.5) cannot be loaded");
    PGconn* conn = api->connectdb(uri.c_str());
    if (!conn) throw StoreError("out of memory");
    // A failed connection still yields an object, which must be finished too, and only after its
    // message has been copied out of it.
    if (api->status(conn) != CONNECTION_OK) {
        const std::string why = one_line(api->error_message(conn));
        api->finish(conn);
        throw StoreError(why);
    }
    api->set_notice_processor(conn, quiet, nullptr);
    return std::make_unique<PostgresDatabase>(*api, conn);
}

}  // namespace kadmar

// The PostgreSQL engine through libpq, loaded on first use.
#include <libpq-fe.h>

#include <map>
#include <optional>

#include "base/loaded_library_linux.h"
#include "store/engines_linux.h"

namespace kadmar {
namespace {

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
        lib.bind(p.connectdb, "PQconnectdb");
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

constexpr unsigned kBoolType = 16;

// Statements go out in a pipeline, each with its own sync point: the server inserts one batch
// while the next is made, and a few statements at most are in flight. A query waits for all
// before it; a failure comes out at the next wait, and the transaction is then lost whole.
class PostgresDatabase final : public Database {
  public:
    PostgresDatabase(const Pq& api, PGconn* conn) : api_(api), conn_(conn) {}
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
    // One writer at a time per database: a lock of the transaction, let go at its end.
    void begin_writing() override {
        exec("BEGIN", {});
        query("SELECT pg_advisory_xact_lock(5418446349058191681)", {});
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
    [[noreturn]] void lost() {
        pending_ = 0;
        throw StoreError(one_line(api_.error_message(conn_)));
    }

    const std::string& prepared(const std::string& sql) {
        if (const auto it = names_.find(sql); it != names_.end()) return it->second;
        const std::string name = "k" + std::to_string(names_.size() + 1);
        if (!api_.send_prepare(conn_, name.c_str(), numbered(sql).c_str(), 0, nullptr) ||
            !api_.pipeline_sync(conn_))
            lost();
        ++pending_;
        while (pending_ > 0) collect(nullptr);
        return names_.emplace(sql, name).first->second;
    }

    void send(const std::string& sql, const std::vector<SqlValue>& params) {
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
    }

    // The results of the oldest statement in flight, up to its sync point; its rows into `rows`.
    void collect(std::vector<SqlRow>* rows) {
        std::optional<std::string> error;
        for (;;) {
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
            if (status == PGRES_FATAL_ERROR && !error) error = one_line(api_.result_error(r));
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
                row.emplace_back(std::move(v));
            }
            rows.push_back(std::move(row));
        }
    }

    const Pq& api_;
    PGconn* conn_;
    std::map<std::string, std::string> names_;
    int pending_ = 0;  // statements sent whose sync point has not come back
};

void quiet(void*, const char*) {}

}  // namespace

std::unique_ptr<Database> open_postgres(const std::string& uri) {
    const Pq* api = pq();
    if (!api) throw StoreError("the PostgreSQL client library (libpq.so.5) cannot be loaded");
    PGconn* conn = api->connectdb(uri.c_str());
    if (!conn) throw StoreError("out of memory");
    if (api->status(conn) != CONNECTION_OK) {
        const std::string why = one_line(api->error_message(conn));
        api->finish(conn);
        throw StoreError(why);
    }
    api->set_notice_processor(conn, quiet, nullptr);
    if (!api->enter_pipeline(conn)) {
        const std::string why = one_line(api->error_message(conn));
        api->finish(conn);
        throw StoreError(why);
    }
    return std::make_unique<PostgresDatabase>(*api, conn);
}

}  // namespace kadmar

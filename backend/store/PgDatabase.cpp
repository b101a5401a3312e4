#include <libpq-fe.h>

#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "backend/store/Database.h"
#include "backend/store/SqlText.h"

namespace skarvel::backend {

namespace {

constexpr Oid kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700,
              kBool = 16;

class PgConnection : public Connection {
public:
    explicit PgConnection(const std::string& conninfo) {
        conn_ = PQconnectdb(conninfo.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            std::string msg = PQerrorMessage(conn_);
            PQfinish(conn_);
            // An unreachable database is worth another try later: callers answer 503.
            throw DbError(DbError::Kind::Retry, "cannot connect to PostgreSQL: " + msg);
        }
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    }
    ~PgConnection() override { PQfinish(conn_); }

    Rows exec(std::string_view sql, const std::vector<Value>& params) override {
        // Statements without parameters (schema changes, admin commands) go as simple queries.
        if (params.empty()) return take(PQexec(conn_, TranslateSql(sql, Dialect::Postgres).c_str()), sql);
        const std::string& name = prepare(sql, static_cast<int>(params.size()));
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size()), formats(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            const Value& v = params[i];
            if (std::holds_alternative<std::nullptr_t>(v)) {
                values[i] = nullptr;
                continue;
            }
            if (auto p = std::get_if<int64_t>(&v)) texts[i] = std::to_string(*p);
            else if (auto p = std::get_if<double>(&v)) {
                char buf[40];
                std::snprintf(buf, sizeof buf, "%.17g", *p);
                texts[i] = buf;
            } else if (auto p = std::get_if<std::string>(&v)) texts[i] = *p;
            else if (auto p = std::get_if<Blob>(&v)) {
                texts[i] = p->bytes;
                formats[i] = 1;
            }
            values[i] = texts[i].data();
            lengths[i] = static_cast<int>(texts[i].size());
        }
        PGresult* r = PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(),
                                     lengths.data(), formats.data(), 0);
        return take(r, sql);
    }

    void begin() override { simple("BEGIN"); }
    void commit() override { simple("COMMIT"); }
    void rollback() override {
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) simple("ROLLBACK");
    }

    bool healthy() const { return PQstatus(conn_) == CONNECTION_OK; }

private:
    void simple(const char* sql) { take(PQexec(conn_, sql), sql); }

    const std::string& prepare(std::string_view sql, int nparams) {
        auto it = cache_.find(std::string(sql));
        if (it != cache_.end()) return it->second;
        std::string text = TranslateSql(sql, Dialect::Postgres);
        std::string name = "s" + std::to_string(cache_.size());
        PGresult* r = PQprepare(conn_, name.c_str(), text.c_str(), nparams, nullptr);
        take(r, text);
        return cache_.emplace(std::string(sql), name).first->second;
    }

    Rows take(PGresult* r, std::string_view sql) {
        struct Clear {
            PGresult* r;
            ~Clear() { PQclear(r); }
        } clear{r};
        ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
            std::string code = state ? state : "";
            std::string msg = std::string(sql.substr(0, 80)) + ": " + PQerrorMessage(conn_);
            if (code == "40001" || code == "40P01" || PQstatus(conn_) != CONNECTION_OK)
                throw DbError(DbError::Kind::Retry, msg);
            if (code.rfind("23", 0) == 0) throw DbError(DbError::Kind::Constraint, msg);
            throw DbError(DbError::Kind::Other, msg);
        }
        Rows out;
        const char* tuples = PQcmdTuples(r);
        out.affected = tuples && *tuples ? std::atoll(tuples) : 0;
        int nr = PQntuples(r), nc = PQnfields(r);
        out.rows.reserve(nr);
        for (int i = 0; i < nr; ++i) {
            std::vector<Value> row;
            row.reserve(nc);
            for (int c = 0; c < nc; ++c) {
                if (PQgetisnull(r, i, c)) {
                    row.emplace_back(nullptr);
                    continue;
                }
                const char* v = PQgetvalue(r, i, c);
                switch (PQftype(r, c)) {
                    case kInt8:
                    case kInt4:
                    case kInt2: row.emplace_back(static_cast<int64_t>(std::strtoll(v, nullptr, 10))); break;
                    case kBool: row.emplace_back(static_cast<int64_t>(v[0] == 't')); break;
                    case kFloat4:
                    case kFloat8:
                    case kNumeric: row.emplace_back(std::strtod(v, nullptr)); break;
                    case kBytea: {
                        size_t len = 0;
                        unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &len);
                        row.emplace_back(Blob{std::string(reinterpret_cast<char*>(b), len)});
                        PQfreemem(b);
                        break;
                    }
                    default: row.emplace_back(std::string(v, PQgetlength(r, i, c)));
                }
            }
            out.rows.push_back(std::move(row));
        }
        return out;
    }

    PGconn* conn_ = nullptr;
    std::unordered_map<std::string, std::string> cache_;
};

class PgDatabase : public Database {
public:
    PgDatabase(std::string conninfo, int poolSize) : conninfo_(std::move(conninfo)), poolSize_(poolSize) {
        release(acquire());
    }
    Dialect dialect() const override { return Dialect::Postgres; }

protected:
    std::unique_ptr<Connection> acquire() override {
        {
            std::lock_guard g(lock_);
            while (!pool_.empty()) {
                auto c = std::move(pool_.back());
                pool_.pop_back();
                if (static_cast<PgConnection*>(c.get())->healthy()) return c;
            }
        }
        return std::make_unique<PgConnection>(conninfo_);
    }
    void release(std::unique_ptr<Connection> c) override {
        if (!static_cast<PgConnection*>(c.get())->healthy()) return;
        std::lock_guard g(lock_);
        if (static_cast<int>(pool_.size()) < poolSize_) pool_.push_back(std::move(c));
    }

private:
    std::string conninfo_;
    int poolSize_;
    std::mutex lock_;
    std::vector<std::unique_ptr<Connection>> pool_;
};

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& conninfo, int poolSize) {
    return std::make_unique<PgDatabase>(conninfo, poolSize);
}

}  // namespace skarvel::backend

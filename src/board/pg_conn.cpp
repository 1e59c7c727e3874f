/*
 * Runs the board's SQL on PostgreSQL through libpq. A connection rewrites the ? marks, prepares a
 * statement the first time it sees its text, sends the values and turns the result into rows.
 * Queries and plain commands alike end in rows(), which frees the result and throws StoreError on
 * failure. Opening the store runs the migrations on one connection, then opens the others and
 * pools them.
 */
#include "board/sql.h"
#include "board/store.h"

#include <libpq-fe.h>

#include <cstring>
#include <map>

namespace dw::board {
namespace {

// libpq numbers its values $1, $2, ...
std::string numbered(const std::string& sql) {
    // Every ? is taken for a parameter, even inside quotes, so a statement can't hold a literal
    // one. "a = ? AND b = ?" becomes "a = $1 AND b = $2".
    std::string out;
    int n = 0;
    for (char c : sql) {
        if (c == '?') {
            out += '$' + std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

class PgConn : public Conn {
public:
    explicit PgConn(const std::string& conninfo) : pg_(PQconnectdb(conninfo.c_str())) {
        if (!pg_ || PQstatus(pg_) != CONNECTION_OK) {
            // The message belongs to the connection, so it is copied before PQfinish frees it. The
            // destructor doesn't run when a constructor throws, so the connection is closed here.
            const std::string why = pg_ ? PQerrorMessage(pg_) : "out of memory";
            PQfinish(pg_);
            throw StoreError("postgresql: " + why);
        }
        exec("SET client_min_messages = warning");
    }
    ~PgConn() override { PQfinish(pg_); }
    PgConn(const PgConn&) = delete;
    PgConn& operator=(const PgConn&) = delete;

    std::vector<Row> query(const std::string& sql, const std::vector<Value>& values) override {
        const std::string& name = statement(sql, static_cast<int>(values.size()));
        // The parameter pointers lead into these strings, or straight into a blob's bytes, so both
        // must last until PQexecPrepared returns. A value that is neither number, text nor blob
        // leaves its pointer null, which libpq sends as NULL.
        std::vector<std::string> texts(values.size());
        std::vector<const char*> params(values.size());
        std::vector<int> lengths(values.size());
        std::vector<int> formats(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (const auto* n = std::get_if<std::int64_t>(&values[i])) {
                texts[i] = std::to_string(*n);
            } else if (const auto* s = std::get_if<std::string>(&values[i])) {
                texts[i] = *s;
            } else if (const auto* b = std::get_if<Blob>(&values[i])) {
                params[i] = reinterpret_cast<const char*>(b->bytes->data());
                lengths[i] = static_cast<int>(b->bytes->size());
                formats[i] = 1;
                continue;
            } else {
                continue;  // NULL
            }
            params[i] = texts[i].c_str();
            lengths[i] = static_cast<int>(texts[i].size());
        }
        // The closing 0 asks for the results as text, which is why rows() has to unescape bytea.
        PGresult* res = PQexecPrepared(pg_, name.c_str(), static_cast<int>(values.size()), params.data(),
                                       lengths.data(), formats.data(), 0);
        return rows(res);
    }

    void exec(const std::string& sql) override { rows(PQexec(pg_, sql.c_str())); }
    void beginWrite() override {
        // Cleared here and set anew by each failure; a later statement that succeeds, such as a
        // rollback, leaves the flag as it was.
        lastUnique_ = false;
        exec("BEGIN");
    }
    bool lastWasUnique() const override { return lastUnique_; }
    bool postgres() const override { return true; }

private:
    const std::string& statement(const std::string& sql, int count) {
        if (auto it = prepared_.find(sql); it != prepared_.end()) {
            return it->second;
        }
        // Names run s0, s1 and so on. A name is stored only once PQprepare has succeeded, so a
        // statement that failed is prepared afresh next time.
        std::string name = "s" + std::to_string(prepared_.size());
        rows(PQprepare(pg_, name.c_str(), numbered(sql).c_str(), count, nullptr));
        return prepared_.emplace(sql, std::move(name)).first->second;
    }

    std::vector<Row> rows(PGresult* res) {
        // libpq reports a null result as a fatal error, so running out of memory takes the failure
        // path too.
        const auto status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
            // 23505 is PostgreSQL's code for a unique violation.
            lastUnique_ = state && std::strcmp(state, "23505") == 0;
            std::string why = res ? PQresultErrorMessage(res) : PQerrorMessage(pg_);
            PQclear(res);
            if (PQstatus(pg_) == CONNECTION_BAD) {
                // The server went away: the next query finds a new session.
                PQreset(pg_);
                // Statements prepared in the old session are unknown to the new one.
                prepared_.clear();
            }
            throw StoreError("postgresql: " + why);
        }
        std::vector<Row> out;
        const int n = PQntuples(res);
        const int cols = PQnfields(res);
        for (int r = 0; r < n; ++r) {
            Row row;
            for (int c = 0; c < cols; ++c) {
                if (PQgetisnull(res, r, c)) {
                    row.emplace_back();
                } else if (PQftype(res, c) == kByteaOid) {
                    std::size_t size = 0;
                    unsigned char* raw =
                        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(res, r, c)), &size);
                    if (!raw) {
                        PQclear(res);
                        throw StoreError("postgresql: out of memory");
                    }
                    row.emplace_back(std::string(reinterpret_cast<const char*>(raw), size));
                    PQfreemem(raw);
                } else {
                    row.emplace_back(std::string(PQgetvalue(res, r, c), PQgetlength(res, r, c)));
                }
            }
            out.push_back(std::move(row));
        }
        PQclear(res);
        return out;
    }

    static constexpr Oid kByteaOid = 17;
    PGconn* pg_;
    std::map<std::string, std::string> prepared_;
    bool lastUnique_ = false;
};

}  // namespace

std::unique_ptr<Conn> connectPostgres(const std::string& conninfo) {
    return std::make_unique<PgConn>(conninfo);
}

std::unique_ptr<Store> openPostgres(const std::string& conninfo, int connections) {
    std::vector<std::unique_ptr<Conn>> conns;
    conns.push_back(connectPostgres(conninfo));
    migrate(*conns.front());
    for (int i = 1; i < connections; ++i) {
        conns.push_back(connectPostgres(conninfo));
    }
    return storeOver(std::make_unique<Pool>(std::move(conns)));
}

}  // namespace dw::board

/*
 * Runs the store's statements on a SQLite file through connections that each keep their own
 * prepared statements. A query resets its statement, binds the values, steps through the rows and
 * returns every column as text or nothing; exec() takes the same path without values. Opening the
 * store migrates over the first connection, then adds three more and puts all four in a pool.
 */
#include "board/sql.h"
#include "board/store.h"

#include <sqlite3.h>

#include <map>

namespace dw::board {
namespace {

class SqliteConn : public Conn {
public:
    explicit SqliteConn(const std::string& path) {
        // NOMUTEX leaves out SQLite's own locking of the connection, so only one thread may use it
        // at a time; the pool's lending keeps to that.
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open can still leave a handle, which holds the message and must be closed
            // here, since the destructor does not run when a constructor throws.
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError(path + ": " + why);
        }
        // Writers from other connections wait rather than fail.
        sqlite3_busy_timeout(db_, 10000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
    }
    ~SqliteConn() override {
        // Statements go first: sqlite3_close() refuses to close a connection that still has some.
        for (auto& [sql, stmt] : prepared_) {
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db_);
    }
    SqliteConn(const SqliteConn&) = delete;
    SqliteConn& operator=(const SqliteConn&) = delete;

    std::vector<Row> query(const std::string& sql, const std::vector<Value>& values) override {
        sqlite3_stmt* stmt = statement(sql);
        // A cached statement must be reset before it takes new values, and clearing drops those of
        // its last use.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // SQLite numbers parameters from 1.
            const int at = static_cast<int>(i) + 1;
            int rc = SQLITE_OK;
            if (const auto* n = std::get_if<std::int64_t>(&values[i])) {
                rc = sqlite3_bind_int64(stmt, at, *n);
            } else if (const auto* s = std::get_if<std::string>(&values[i])) {
                rc = sqlite3_bind_text(stmt, at, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            } else if (const auto* b = std::get_if<Blob>(&values[i])) {
                rc = sqlite3_bind_blob(stmt, at, b->bytes->data(), static_cast<int>(b->bytes->size()),
                                       SQLITE_TRANSIENT);
            } else {
                rc = sqlite3_bind_null(stmt, at);
            }
            check(rc);
        }
        std::vector<Row> rows;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) {
                break;
            }
            if (rc != SQLITE_ROW) {
                // The extended code tells a unique index from other constraints, such as NOT NULL,
                // which share the same basic code.
                lastUnique_ = sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_UNIQUE;
                const std::string why = sqlite3_errmsg(db_);
                sqlite3_reset(stmt);
                throw StoreError("sqlite: " + why);
            }
            Row row;
            const int n = sqlite3_column_count(stmt);
            for (int c = 0; c < n; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row.emplace_back();
                    continue;
                }
                // Numbers are turned into their digits by this call, so 42 arrives as "42". An
                // empty blob gives a null pointer and becomes an empty string, not NULL.
                const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, c));
                const int size = sqlite3_column_bytes(stmt, c);
                row.emplace_back(p ? std::string(p, static_cast<std::size_t>(size)) : std::string());
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(stmt);
        return rows;
    }

    void exec(const std::string& sql) override { query(sql, {}); }
    // IMMEDIATE takes the write lock before the first read, so no other writer can change what the
    // transaction has read before it writes. The flag is cleared here and not by ROLLBACK, as
    // finish() needs.
    void beginWrite() override {
        lastUnique_ = false;
        exec("BEGIN IMMEDIATE");
    }
    bool lastWasUnique() const override { return lastUnique_; }
    bool postgres() const override { return false; }

private:
    // The SQL text is the key, and statements stay until the connection closes. One that fails to
    // prepare throws before it is stored.
    sqlite3_stmt* statement(const std::string& sql) {
        if (auto it = prepared_.find(sql); it != prepared_.end()) {
            return it->second;
        }
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                 &stmt, nullptr));
        prepared_.emplace(sql, stmt);
        return stmt;
    }
    void check(int rc) const {
        if (rc != SQLITE_OK) {
            throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
        }
    }

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> prepared_;
    bool lastUnique_ = false;
};

}  // namespace

std::unique_ptr<Conn> connectSqlite(const std::string& path) {
    return std::make_unique<SqliteConn>(path);
}

std::unique_ptr<Store> openSqlite(const std::string& path) {
    std::vector<std::unique_ptr<Conn>> conns;
    conns.push_back(connectSqlite(path));
    migrate(*conns.front());
    // Readers go side by side under WAL; writers queue on the file's lock.
    for (int i = 0; i < 3; ++i) {
        conns.push_back(connectSqlite(path));
    }
    return storeOver(std::make_unique<Pool>(std::move(conns)));
}

}  // namespace dw::board

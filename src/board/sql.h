// The little the store asks of a database connection: run one prepared
// statement with bound values, and transactions. Both back-ends give it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dw::board {

struct Blob {
    const std::vector<std::uint8_t>* bytes;
};
using Value = std::variant<std::nullptr_t, std::int64_t, std::string, Blob>;
// Every column as text (a blob's bytes as they are), or nothing for NULL.
using Row = std::vector<std::optional<std::string>>;

class Conn {
public:
    virtual ~Conn() = default;
    // `sql` uses ? for its values; each text is prepared once per connection.
    virtual std::vector<Row> query(const std::string& sql, const std::vector<Value>& values) = 0;
    // Statements outside any value (BEGIN, COMMIT, the migrations).
    virtual void exec(const std::string& sql) = 0;
    // Begins a transaction that takes the write lock at once where that matters.
    virtual void beginWrite() = 0;
    // Whether a statement since beginWrite() failed on a unique index (the
    // ROLLBACK after it leaves this as it was).
    virtual bool lastWasUnique() const = 0;
    virtual bool postgres() const = 0;
};

// A fixed set of connections handed out one caller at a time.
class Pool {
public:
    explicit Pool(std::vector<std::unique_ptr<Conn>> conns);
    void with(const std::function<void(Conn&)>& use);

private:
    std::vector<std::unique_ptr<Conn>> all_;
    std::vector<Conn*> free_;
    std::mutex mutex_;
    std::condition_variable returned_;
};

std::unique_ptr<Conn> connectSqlite(const std::string& path);
std::unique_ptr<Conn> connectPostgres(const std::string& conninfo);
// Runs the migrations a database lacks, under a lock the back-end gives.
void migrate(Conn& conn);
std::unique_ptr<class Store> storeOver(std::unique_ptr<Pool> pool);

}  // namespace dw::board

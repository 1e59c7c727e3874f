/*
 * Holds the board's tables as numbered steps of SQL, and turns that SQL into the words of the
 * database in use. The steps are written once, with placeholders in braces for the column types,
 * and dialect() has to fill them in before a statement can run on either SQLite or PostgreSQL.
 */
#include "board/store.h"

namespace dw::board {

const std::vector<Migration>& migrations() {
    // Append only: a board that ran version N runs N+1 and on at its next start.
    static const std::vector<Migration> all = {
        {1,
         {
             "CREATE TABLE runs ("
             " id {serial} PRIMARY KEY,"
             " player TEXT NOT NULL,"
             " submission TEXT NOT NULL,"
             " name TEXT NOT NULL,"
             " address TEXT NOT NULL,"
             " claimed INTEGER NOT NULL,"
             " received {bigint} NOT NULL,"
             " status TEXT NOT NULL,"
             " taken {bigint},"
             " day {bigint},"
             " points INTEGER,"
             " seconds INTEGER,"
             " inputs_hash TEXT,"
             " reason TEXT,"
             " copy_of {bigint},"
             " recording {blob})",
             "CREATE UNIQUE INDEX runs_submission ON runs (player, submission)",
             // The first verified run of some inputs stands; a second cannot be stored.
             "CREATE UNIQUE INDEX runs_inputs ON runs (inputs_hash) WHERE status = 'verified'",
             "CREATE INDEX runs_pending ON runs (id) WHERE status = 'pending'",
             "CREATE INDEX runs_board ON runs (day, player, points DESC, id) WHERE status = 'verified'",
         }},
    };
    return all;
}

std::string dialect(std::string sql, bool postgres) {
    // In SQLite, INTEGER PRIMARY KEY makes the column the row's own id, filled in on insert;
    // PostgreSQL needs an identity column for that.
    const std::pair<const char*, const char*> words[] = {
        {"{serial}", postgres ? "BIGINT GENERATED ALWAYS AS IDENTITY" : "INTEGER"},
        {"{blob}", postgres ? "BYTEA" : "BLOB"},
        {"{bigint}", "BIGINT"},
    };
    for (const auto& [from, to] : words) {
        // "id {serial} PRIMARY KEY" becomes "id INTEGER PRIMARY KEY" for SQLite. The search
        // resumes where the new text begins, and it ends because no replacement contains a
        // placeholder.
        for (auto at = sql.find(from); at != std::string::npos; at = sql.find(from, at)) {
            sql.replace(at, std::string(from).size(), to);
        }
    }
    return sql;
}

}  // namespace dw::board

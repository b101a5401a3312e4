#pragma once
// Turns the shared statement text into the engine's own: placeholders and the few
// words the two dialects spell differently.
#include <string>
#include <string_view>

#include "backend/store/Database.h"

namespace skarvel::backend {

inline std::string TranslateSql(std::string_view sql, Dialect d) {
    struct Token {
        std::string_view name, sqlite, postgres;
    };
    static constexpr Token tokens[] = {
        {"{BLOB}", "BLOB", "BYTEA"},
        {"{ID}", "INTEGER PRIMARY KEY AUTOINCREMENT", "BIGSERIAL PRIMARY KEY"},
        {"{FOR_UPDATE}", "", " FOR UPDATE"},
        {"{REAL}", "REAL", "DOUBLE PRECISION"},
        // Tables keyed by their primary key alone: one b-tree less to write per row in SQLite.
        {"{KEYED}", " WITHOUT ROWID", ""},
    };
    std::string out;
    out.reserve(sql.size() + 16);
    int param = 0;
    bool quoted = false;
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'') quoted = !quoted;
        if (!quoted && c == '{') {
            bool done = false;
            for (const Token& t : tokens) {
                if (sql.substr(i, t.name.size()) == t.name) {
                    out += d == Dialect::Sqlite ? t.sqlite : t.postgres;
                    i += t.name.size() - 1;
                    done = true;
                    break;
                }
            }
            if (done) continue;
        }
        if (!quoted && c == '?' && d == Dialect::Postgres) {
            out += '$';
            out += std::to_string(++param);
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace skarvel::backend

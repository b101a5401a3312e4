#include "backend/store/Db.h"

#include <chrono>
#include <random>
#include <thread>

namespace skarvel::backend {

namespace {
const Value& cell(const Rows& r, size_t row, size_t col) { return r.rows.at(row).at(col); }
}  // namespace

int64_t Rows::i64(size_t r, size_t c) const {
    const Value& v = cell(*this, r, c);
    if (auto p = std::get_if<int64_t>(&v)) return *p;
    if (auto p = std::get_if<double>(&v)) return static_cast<int64_t>(*p);
    if (auto p = std::get_if<std::string>(&v)) return std::stoll(*p);
    return 0;
}

double Rows::f64(size_t r, size_t c) const {
    const Value& v = cell(*this, r, c);
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<int64_t>(&v)) return static_cast<double>(*p);
    if (auto p = std::get_if<std::string>(&v)) return std::stod(*p);
    return 0;
}

std::string Rows::text(size_t r, size_t c) const {
    const Value& v = cell(*this, r, c);
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<Blob>(&v)) return p->bytes;
    if (auto p = std::get_if<int64_t>(&v)) return std::to_string(*p);
    if (auto p = std::get_if<double>(&v)) return std::to_string(*p);
    return {};
}

void Database::backoff(int attempt) {
    thread_local std::mt19937 rng{std::random_device{}()};
    int cap = 1 << std::min(attempt, 8);
    std::uniform_int_distribution<int> d(0, cap * 200);
    std::this_thread::sleep_for(std::chrono::microseconds(d(rng)));
}

std::unique_ptr<Database> OpenDatabase(const std::string& url, int poolSize) {
    if (url.rfind("sqlite:", 0) == 0) {
        std::string path = url.substr(7);
        if (path.empty()) throw std::invalid_argument("sqlite: URL without a path");
        return OpenSqlite(path, poolSize);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return OpenPostgres(url, poolSize);
    throw std::invalid_argument("database URL must start with sqlite: or postgresql://");
}

}  // namespace skarvel::backend

#include "backend/store/Database.h"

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

void Database::runCoalesced(Task& t) {
    std::unique_lock lk(groupLock_);
    if (stopping_) throw DbError(DbError::Kind::Other, "the database is closing");
    queue_.push_back(&t);
    if (leading_) {
        // Another caller is writing: wait to be carried along in its next group, or to lead.
        t.cv.wait(lk, [&] { return t.done || t.lead; });
        if (t.done) return;
    }
    // This caller writes, on its own thread: no hand-off when nobody else is waiting.
    leading_ = true;
    while (!t.done) {
        lk.unlock();
        runGroup();
        lk.lock();
    }
    if (!queue_.empty()) {
        queue_.front()->lead = true;  // the next waiting caller writes the next group
        queue_.front()->cv.notify_one();
    } else {
        leading_ = false;
        groupCv_.notify_all();
    }
}

void Database::stopWriter() {
    std::unique_lock lk(groupLock_);
    stopping_ = true;
    groupCv_.wait(lk, [&] { return !leading_; });
}

void Database::runGroup() {
    std::vector<Task*> batch;
    auto finish = [&](bool retryAll, std::exception_ptr failure) {
        std::lock_guard g(groupLock_);
        for (Task* x : batch) {
            if (retryAll) x->retry = true;
            if (failure && !x->error) x->error = failure;
            x->done = true;
            x->cv.notify_one();
        }
    };
    auto take = [&] {
        std::lock_guard g(groupLock_);
        std::vector<Task*> out;
        while (!queue_.empty() && batch.size() + out.size() < 64) {
            out.push_back(queue_.front());
            queue_.pop_front();
        }
        return out;
    };
    std::optional<Lease> c;
    try {
        c.emplace(lease());
        (*c)->begin();
    } catch (const DbError& e) {
        batch = take();
        finish(e.kind == DbError::Kind::Retry, e.kind == DbError::Kind::Retry ? nullptr : std::current_exception());
        return;
    }
    bool broken = false;
    for (std::vector<Task*> more = take(); !more.empty() && !broken; more = take()) {
        for (Task* x : more) {
            batch.push_back(x);
            if (broken) {
                x->retry = true;
                continue;
            }
            try {
                (*c)->exec("SAVEPOINT task");
            } catch (...) {
                broken = true;
                x->retry = true;
                continue;
            }
            try {
                x->run(**c);
                (*c)->exec("RELEASE task");
            } catch (...) {
                x->error = std::current_exception();
                try {
                    (*c)->exec("ROLLBACK TO task");
                    (*c)->exec("RELEASE task");
                } catch (...) {
                    broken = true;  // the transaction is unusable: everyone runs again
                }
            }
        }
    }
    if (broken) {
        safeRollback(**c);
        for (Task* x : batch) x->error = nullptr;
        c.reset();
        finish(true, nullptr);
        return;
    }
    try {
        (*c)->commit();
        c.reset();
        finish(false, nullptr);
    } catch (const DbError& e) {
        safeRollback(**c);
        c.reset();
        for (Task* x : batch) x->error = nullptr;
        finish(e.kind == DbError::Kind::Retry, e.kind == DbError::Kind::Retry ? nullptr : std::current_exception());
    }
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

#pragma once
// Shared pieces of the server tests: a tiny blocking HTTP client, a throwaway PostgreSQL
// cluster, and databases of either kind.
#include <map>
#include <memory>
#include <string>

#include "backend/store/Database.h"
#include "tests/testkit/Scratch.h"

namespace skarvel::backend::test {

struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
};

// One request on a fresh connection to 127.0.0.1:port (no keep-alive).
Reply Http(int port, const std::string& method, const std::string& target, const std::string& body = "",
           const std::map<std::string, std::string>& headers = {});
// Sends raw bytes and returns whatever comes back until the server closes.
std::string RawHttp(int port, const std::string& bytes);

// A PostgreSQL cluster started on first use for this test process and removed at exit.
// Returns nullptr (with `why` set) when the PostgreSQL binaries are not installed.
class PgCluster {
public:
    static PgCluster* Get(std::string* why);
    std::string newDatabase();  // a fresh, empty database; its connection URL
    ~PgCluster();

private:
    std::string dir_;
    int port_ = 0;
    int next_ = 0;
    bool runAsPostgres_ = false;
};

// "sqlite" or "postgresql": a fresh, migrated database of that kind.
std::unique_ptr<Database> FreshDatabase(const std::string& kind, std::string* why = nullptr);

// A connected socket to 127.0.0.1:port that sends nothing (close it with ::close).
int OpenIdle(int port);

// One keep-alive connection for many requests in a row.
class KeepAlive {
public:
    explicit KeepAlive(int port);
    ~KeepAlive();
    Reply request(const std::string& method, const std::string& target, const std::string& body = "",
                  const std::map<std::string, std::string>& headers = {});

private:
    int fd_;
    std::string buf_;
};

// A self-signed certificate for 127.0.0.1 in dir (cert.pem, key.pem); false without openssl.
bool MakeCertificate(const std::string& dir);

}  // namespace skarvel::backend::test

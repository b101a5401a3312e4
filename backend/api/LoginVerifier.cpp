/*
 * Strips a fixed "test:" prefix and returns the rest as the account id when it passes the
 * identifier check.
 */
#include "backend/api/LoginVerifier.h"

#include "backend/api/Validate.h"

namespace skarvel::backend::api {

std::optional<std::string> DevLoginVerifier::verify(const std::string& credential) {
    if (credential.rfind("test:", 0) != 0) return std::nullopt;
    std::string account = credential.substr(5);
    if (!IsIdentifier(account)) return std::nullopt;
    return account;
}

}  // namespace skarvel::backend::api

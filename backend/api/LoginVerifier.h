#pragma once
// Checks a login credential with its provider. One verifier per provider; a provider
// without one cannot be linked.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace skarvel::backend::api {

class LoginVerifier {
public:
    virtual ~LoginVerifier() = default;
    // The provider's account id when `credential` (the provider's token text) is genuine.
    virtual std::optional<std::string> verify(const std::string& credential) = 0;
};

// Development only: accepts "test:<account>" where <account> is 1..64 of [A-Za-z0-9_.-].
// Enabled by the "devAuth" setting, never by default.
class DevLoginVerifier : public LoginVerifier {
public:
    std::optional<std::string> verify(const std::string& credential) override;
};

}  // namespace skarvel::backend::api

#pragma once
// Opens an outgoing address (a web page, a mail to write) in the desktop's own handler. Only web
// and mail addresses are handed over, and the handler runs with an argument list, never through a
// shell. One implementation is current at a time; tests install their own.
#include <memory>
#include <string>

namespace skarvel {

struct LinkOpenResult {
    bool opened = false;   // the handler was started with the address
    bool refused = false;  // the address is not one the game hands out (see LinkOpener::Allowed)
    std::string error;     // why nothing was opened
};

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    virtual LinkOpenResult Open(const std::string& address) = 0;

    // An http or https address with a host, or a mailto address with a recipient; no spaces or
    // control characters anywhere (they would split or bend the address on its way).
    static bool Allowed(const std::string& address);

    static LinkOpener& Current();
    // Replaces the current implementation (null: back to the desktop one).
    static void SetCurrent(std::unique_ptr<LinkOpener> opener);
};

// The desktop: `program` (xdg-open) looked up in the folders of `searchPath` (the PATH variable when
// empty) and started with the address as its only argument. It is not waited for: some handlers
// stay until the browser closes.
class DesktopLinkOpener : public LinkOpener {
public:
    explicit DesktopLinkOpener(std::string program = "xdg-open", std::string searchPath = "")
        : program_(std::move(program)), searchPath_(std::move(searchPath)) {}

    LinkOpenResult Open(const std::string& address) override;
    // The handler's full path, or empty when no folder of the search path has it.
    std::string FindHandler() const;

private:
    std::string program_;
    std::string searchPath_;
};

}  // namespace skarvel

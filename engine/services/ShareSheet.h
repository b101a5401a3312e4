#pragma once
// Where shared pictures and links go. On Android the system's share sheet (through the Java
// bridge); on the desktop a picture is copied into the user's pictures folder under a name of its
// own, and a text or link goes to the clipboard when there is one. One implementation is current at
// a time; tests install their own.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace skarvel {

struct ShareRequest {
    std::optional<std::string> title;
    std::optional<std::string> subject;
    std::optional<std::string> text;       // a link or a message
    std::optional<std::string> imagePath;  // a PNG file to hand over
};

struct ShareResult {
    bool shared = false;
    // Where the desktop put the picture (empty when it was not a picture share).
    std::string savedPath;
    // The text went to the clipboard.
    bool copied = false;
    std::string error;
};

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    virtual ShareResult Share(const ShareRequest& request) = 0;

    static ShareSheet& Current();
    // Replaces the current implementation (null: back to the desktop one).
    static void SetCurrent(std::unique_ptr<ShareSheet> sheet);
    // What puts a text on the clipboard (the windowed program sets it); none: no clipboard.
    using Clipboard = std::function<bool(const std::string& text)>;
    static void SetClipboard(Clipboard clipboard);
};

class DesktopShareSheet : public ShareSheet {
public:
    // `lookup` is the program that names the user's folders (run as `lookup PICTURES`, no shell).
    explicit DesktopShareSheet(std::string lookup = "xdg-user-dir") : lookup_(std::move(lookup)) {}

    ShareResult Share(const ShareRequest& request) override;

    // The user's pictures folder: what the lookup program answers when it runs and names an
    // absolute folder that exists or can be made, else the home folder.
    std::string PicturesFolder() const;
    // Copies `source` into `folder` as "<stem>-YYYY-MM-DD-HHMMSS.png" (then "-2", "-3", ... when
    // that name is taken), never replacing a file; the new file's path, or none with `error` set.
    static std::optional<std::string> CopyUnique(const std::string& source, const std::string& folder,
                                                 const std::string& stem, std::string* error = nullptr);

private:
    std::string lookup_;
};

}  // namespace skarvel

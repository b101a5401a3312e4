#pragma once
// Something on screen that shows one text: a label implements it so localized texts can be
// written into it without knowing the label's kind.
#include <string>

namespace skarvel {

class TextTarget {
public:
    virtual ~TextTarget() = default;
    virtual void SetText(const std::string& text) = 0;
    virtual std::string GetText() const = 0;
};

}  // namespace skarvel

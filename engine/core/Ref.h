#pragma once
// Weak handles to engine objects: a Ref reads as empty once its target is destroyed.
#include <cstddef>
#include <memory>
#include <type_traits>

namespace skarvel {

class EngineObject;

struct HandleBlock {
    EngineObject* target = nullptr;
};

// Base of everything a Ref can point at: objects, components and content records.
class EngineObject {
public:
    EngineObject() : handle_(std::make_shared<HandleBlock>(HandleBlock{this})) {}
    virtual ~EngineObject() { handle_->target = nullptr; }
    EngineObject(const EngineObject&) = delete;
    EngineObject& operator=(const EngineObject&) = delete;

    const std::shared_ptr<HandleBlock>& handleBlock() const { return handle_; }
    // True once destroyed: Refs to it read as empty, even while its memory waits to be released.
    bool destroyed() const { return handle_->target == nullptr; }

protected:
    friend class Lifecycle;
    void MarkDestroyed() { handle_->target = nullptr; }

private:
    std::shared_ptr<HandleBlock> handle_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : block_(p ? static_cast<const EngineObject*>(p)->handleBlock() : nullptr) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& o) : block_(o.block()) {}

    T* get() const { return block_ && block_->target ? static_cast<T*>(block_->target) : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

    const std::shared_ptr<HandleBlock>& block() const { return block_; }
    void reset() { block_.reset(); }

private:
    std::shared_ptr<HandleBlock> block_;
};

}  // namespace skarvel

#pragma once

#include <unknwn.h>
#include <utility>

namespace Tarnwick::Engine::Backend {

// Owns one COM reference and releases it on destruction (mingw-w64 has no WRL).
template <typename Interface> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a reference the caller already owns.
    static ComPtr Adopt(Interface* owned) {
        ComPtr result;
        result.pointer = owned;
        return result;
    }
    // Adds a reference of its own.
    static ComPtr Retain(Interface* shared) {
        if (shared)
            shared->AddRef();
        return Adopt(shared);
    }
    ComPtr(const ComPtr& other) : pointer(other.pointer) {
        if (pointer)
            pointer->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer, other.pointer);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset() {
        if (Interface* old = std::exchange(pointer, nullptr))
            old->Release();
    }
    Interface* Get() const { return pointer; }
    Interface* operator->() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }
    // For out-parameters: releases what is held and hands out the slot.
    Interface** Put() {
        Reset();
        return &pointer;
    }
    // Another interface of the same object, or empty.
    template <typename Other> ComPtr<Other> As(const IID& iid) const {
        ComPtr<Other> other;
        if (pointer)
            pointer->QueryInterface(iid, reinterpret_cast<void**>(other.Put()));
        return other;
    }

private:
    Interface* pointer = nullptr;
};

} // namespace Tarnwick::Engine::Backend

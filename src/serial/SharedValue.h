#pragma once

#include <atomic>
#include <type_traits>

// A value shared between the link's threads, read and assigned with plain syntax
// (`g_bAck = 0;`, `if (g_bActive)`, `g_pComPort->Close()`). Every access is sequentially
// consistent, so other threads see the stores in the order the code makes them. A value may
// name a function that its stores call afterwards, to wake whoever sleeps until it changes.
template <typename T> class SharedValue {
public:
    using OnStore = void (*)();

    constexpr SharedValue() = default;
    constexpr explicit SharedValue(OnStore onStore) : m_onStore(onStore) {}
    SharedValue(const SharedValue&) = delete;
    SharedValue& operator=(const SharedValue&) = delete;

    SharedValue& operator=(T value) {
        m_value.store(value);
        if (m_onStore != nullptr) {
            m_onStore();
        }
        return *this;
    }

    operator T() const { return m_value.load(); }

    T operator->() const requires std::is_pointer_v<T> { return m_value.load(); }

private:
    std::atomic<T> m_value{};
    OnStore m_onStore = nullptr;
};

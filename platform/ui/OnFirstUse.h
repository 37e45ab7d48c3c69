#pragma once

#include <functional>
#include <utility>

// A dialog built the first time it is asked for and then kept for the whole
// run, keeping its field values between uses; start-up pays only for the
// dialogs it opens. The dialog belongs to the Qt parent its maker gives it.
template <class T> class OnFirstUse
{
public:
    explicit OnFirstUse(std::function<T *()> make)
        : m_make(std::move(make))
    {}
    OnFirstUse(const OnFirstUse &) = delete;
    OnFirstUse &operator=(const OnFirstUse &) = delete;

    T *get()
    {
        if (!m_built)
            m_built = m_make();
        return m_built;
    }
    T *operator->() { return get(); }
    // Null until first used.
    T *built() const { return m_built; }

private:
    std::function<T *()> m_make;
    T *m_built = nullptr;
};

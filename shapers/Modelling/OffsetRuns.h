#pragma once

// The runs of columns the offset's sweeps keep per row (OffsetPass.cpp). A list of its own
// rather than a vector: the unions of runs take room for every run they may make and then say
// how many they made, and a vector's resize is a call that writes what it adds.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>

namespace Kv
{

// Columns [lo, hi) of one row, relative to the slice.
struct SColumnRun
{
    int lo = 0, hi = 0;
};

class COffsetRuns
{
public:
    COffsetRuns() = default;
    COffsetRuns(const COffsetRuns& o) { *this = o; }
    COffsetRuns(COffsetRuns&& o) noexcept { swap(o); }
    COffsetRuns& operator=(const COffsetRuns& o)
    {
        if (this != &o)
        {
            std::copy_n(o.data(), o.m_n, ptRoom(o.m_n));
            m_n = o.m_n;
        }
        return *this;
    }
    COffsetRuns& operator=(COffsetRuns&& o) noexcept
    {
        swap(o);
        return *this;
    }
    void swap(COffsetRuns& o) noexcept
    {
        std::swap(m_pt, o.m_pt);
        std::swap(m_n, o.m_n);
        std::swap(m_nRoom, o.m_nRoom);
    }
    friend void swap(COffsetRuns& a, COffsetRuns& b) noexcept { a.swap(b); }

    size_t size() const { return m_n; }
    bool empty() const { return m_n == 0; }
    void clear() { m_n = 0; }
    SColumnRun* data() { return m_pt.get(); }
    const SColumnRun* data() const { return m_pt.get(); }
    SColumnRun* begin() { return data(); }
    SColumnRun* end() { return data() + m_n; }
    const SColumnRun* begin() const { return data(); }
    const SColumnRun* end() const { return data() + m_n; }
    std::reverse_iterator<const SColumnRun*> rbegin() const { return std::reverse_iterator(end()); }
    std::reverse_iterator<const SColumnRun*> rend() const { return std::reverse_iterator(begin()); }
    SColumnRun& operator[](size_t i) { return m_pt[i]; }
    const SColumnRun& operator[](size_t i) const { return m_pt[i]; }
    SColumnRun& back() { return m_pt[m_n - 1]; }
    const SColumnRun& back() const { return m_pt[m_n - 1]; }
    void push_back(const SColumnRun& o)
    {
        if (m_n == m_nRoom)
            Grow(m_n + 1);
        m_pt[m_n++] = o;
    }

    // Room for n runs from the list's first place on (what it held stays; places beyond it are
    // unset), for SetSize to say how many of them it then holds.
    SColumnRun* ptRoom(size_t n)
    {
        if (n > m_nRoom)
            Grow(n);
        return m_pt.get();
    }
    // The list's first n runs, n at most the room ptRoom gave.
    void SetSize(size_t n) { m_n = n; }

private:
    void Grow(size_t n)
    {
        const size_t nRoom = std::max({n, 2 * m_nRoom, size_t(4)});
        std::unique_ptr<SColumnRun[]> pt = std::make_unique_for_overwrite<SColumnRun[]>(nRoom);
        std::copy_n(m_pt.get(), m_n, pt.get());
        m_pt = std::move(pt);
        m_nRoom = nRoom;
    }

    std::unique_ptr<SColumnRun[]> m_pt;
    size_t m_n = 0, m_nRoom = 0;
};

} // namespace Kv

#pragma once

// One copy of a value per OpenMP thread, for state that parallel loops must not share (basis
// evaluators with their cached tables, integrands with their work matrices, parsers).

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quenta::util
{

// The number of threads a parallel region may have (omp_get_max_threads) and the calling
// thread's number in its team (omp_get_thread_num; 0 outside a parallel region). Compiled into
// quentautil, so headers that use them need no OpenMP flags.
std::uint64_t max_num_threads();
std::uint64_t thread_id();

template <typename T> class ThreadStorage
{
public:
    // As many copies of the prototype as max_num_threads() reports now. A parallel region with
    // more threads than that gets std::out_of_range from get().
    explicit ThreadStorage(const T& prototype) : data_(max_num_threads(), prototype) {}

    ThreadStorage(const ThreadStorage& other) = default;
    ThreadStorage(ThreadStorage&& other) noexcept = default;
    ThreadStorage& operator=(const ThreadStorage& other) = default;
    ThreadStorage& operator=(ThreadStorage&& other) noexcept = default;

    // The copy of the calling OpenMP thread.
    T& get() { return at(thread_id()); }
    const T& get() const { return at(thread_id()); }

    std::uint64_t size() const { return data_.size(); }
    T& operator[](std::uint64_t index) { return at(index); }
    const T& operator[](std::uint64_t index) const { return at(index); }

private:
    T& at(std::uint64_t index) { return const_cast<T&>(std::as_const(*this).at(index)); }
    const T& at(std::uint64_t index) const
    {
        if (index >= data_.size())
        {
            throw std::out_of_range("invalid vector subscript");
        }
        return data_[index];
    }

    std::vector<T> data_;
};

} // namespace quenta::util

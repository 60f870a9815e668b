#pragma once

// Postprocessors: named, typed evaluators that write a fixed number of components of one element
// type into a span the caller provides. A point postprocessor is evaluated at a point located in
// an element of a mesh, a grid postprocessor once per cell of a regular grid.
//
// The element types are a closed set, in this order everywhere (the alternative index of every
// variant over them): float, double, unsigned char, unsigned 64-bit integer.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/multi_index.h"
#include "quenta/fcm/point_location.h"
#include "quenta/util/span.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace quenta::fcm
{

namespace detail
{

template <template <typename> typename Callback>
using TypedCallbacks =
    std::variant<Callback<float>, Callback<double>, Callback<unsigned char>, Callback<std::uint64_t>>;

// The element type of a callback alternative.
template <typename Function> struct CallbackValue;
template <typename R, typename... Args> struct CallbackValue<std::function<R(Args...)>>
{
    using Last = std::tuple_element_t<sizeof...(Args) - 1, std::tuple<Args...>>;
    using type = typename Last::value_type;
};

template <typename Variant> std::uint64_t type_size(const Variant& evaluator)
{
    return std::visit([](const auto& f) -> std::uint64_t
                      { return sizeof(typename CallbackValue<std::decay_t<decltype(f)>>::type); },
                      evaluator);
}

// The run-time type name of T, demangled ("float", not the compiler's short mangling).
std::string type_name(const std::type_info& type);

} // namespace detail

template <std::size_t D> class Postprocessor
{
public:
    template <typename T>
    using Callback = std::function<void(const TensorBasisEval&, const ElementCoords<D>&, util::Span<T>)>;
    using Evaluator = detail::TypedCallbacks<Callback>;

    Postprocessor(std::string name, std::uint64_t num_fields, Evaluator evaluator)
        : name_(std::move(name)), num_fields_(num_fields), evaluator_(std::move(evaluator))
    {
        detail::type_size(evaluator_);
    }

    const std::string& name() const { return name_; }
    std::uint64_t num_fields() const { return num_fields_; }
    const Evaluator& evaluator() const { return evaluator_; }
    std::uint64_t type_size() const { return detail::type_size(evaluator_); }
    std::uint64_t size() const { return num_fields_ * type_size(); }

    // Calls the callback when it writes T; otherwise fails and leaves the span as it was. The
    // span is passed on as it is: the caller gives exactly num_fields elements.
    template <typename T>
    void operator()(const TensorBasisEval& shapes, const ElementCoords<D>& coords, util::Span<T> target) const
    {
        if (evaluator_.valueless_by_exception())
            throw std::bad_variant_access();
        const auto* callback = std::get_if<Callback<T>>(&evaluator_);
        if (callback == nullptr)
            throw std::runtime_error("postprocessor data type mismatch");
        (*callback)(shapes, coords, target);
    }

private:
    std::string name_;
    std::uint64_t num_fields_;
    Evaluator evaluator_;
};

template <std::size_t D> class GridPostprocessor
{
public:
    template <typename T> using Callback = std::function<void(MultiIndex<D>, util::Span<T>)>;
    using Evaluator = detail::TypedCallbacks<Callback>;

    GridPostprocessor(std::string name, std::uint64_t num_fields, Evaluator evaluator)
        : name_(std::move(name)), num_fields_(num_fields), evaluator_(std::move(evaluator))
    {
        detail::type_size(evaluator_);
    }

    const std::string& name() const { return name_; }
    std::uint64_t num_fields() const { return num_fields_; }
    const Evaluator& evaluator() const { return evaluator_; }
    std::uint64_t type_size() const { return detail::type_size(evaluator_); }
    std::uint64_t size() const { return num_fields_ * type_size(); }

    template <typename T> void operator()(MultiIndex<D> index, util::Span<T> target) const
    {
        if (evaluator_.valueless_by_exception())
            throw std::bad_variant_access();
        const auto* callback = std::get_if<Callback<T>>(&evaluator_);
        if (callback == nullptr)
            throw std::runtime_error("postprocessor data type mismatch: " + detail::type_name(typeid(T)) +
                                     " versus " + held_type_name());
        (*callback)(index, target);
    }

private:
    std::string held_type_name() const
    {
        return std::visit(
            [](const auto& f) {
                return detail::type_name(
                    typeid(typename detail::CallbackValue<std::decay_t<decltype(f)>>::type));
            },
            evaluator_);
    }

    std::string name_;
    std::uint64_t num_fields_;
    Evaluator evaluator_;
};

// All values of one postprocessor, component-interleaved, viewed in the evaluated buffer.
using PostprocessedSpan =
    std::variant<std::span<float>, std::span<double>, std::span<unsigned char>, std::span<std::uint64_t>>;

struct PostprocessedData
{
    PostprocessedData(std::string name, std::uint64_t num_fields, PostprocessedSpan data)
        : name(std::move(name)), num_fields(num_fields), data(std::move(data))
    {
    }
    PostprocessedData(PostprocessedData&&) = default;
    PostprocessedData& operator=(PostprocessedData&&) = default;

    std::string name;
    std::uint64_t num_fields;
    PostprocessedSpan data;
};

// The values of a list of postprocessors: one owning byte buffer and one span per postprocessor,
// in list order, back to back inside it. The constructor checks that layout.
class EvaluatedPostprocessors
{
public:
    EvaluatedPostprocessors(std::vector<std::byte>&& raw_data,
                            std::vector<PostprocessedData>&& processor_data);

    std::uint64_t num_postprocessors() const { return processor_data_.size(); }
    std::span<const PostprocessedData> processor_data() const { return processor_data_; }
    std::span<PostprocessedData> processor_data() { return processor_data_; }
    // The whole buffer, alignment gaps and reserve included.
    std::span<const std::byte> raw_data() const { return raw_data_; }

private:
    std::vector<std::byte> raw_data_;
    std::vector<PostprocessedData> processor_data_;
};

} // namespace quenta::fcm

/*
 * Converts a v1::KvFile to and from a flat little-endian byte stream. On each side a small cursor
 * class moves raw bytes, while a set of encode_value or decode_value overloads walks the nested
 * structure, recursing through encode and decode down to numbers and raw records. Apart from
 * variant indices the stream has no tags or field names, so both directions must visit the same
 * members in the same order. Strings and arrays start with a 64-bit count, which decoding checks
 * against the bytes left. Bad sizes and indices are reported as std::system_error.
 */
#include "quenta/io/solution_file_codec.h"

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

namespace quenta::io
{
namespace
{

static_assert(std::endian::native == std::endian::little, "solution files are read and written in place");
// These records are written straight from memory, so their layout is the file layout. A new member
// or different padding would change the format and stops the build here. Reordering members keeps
// the size but still changes the format.
static_assert(sizeof(v1::GridData<3>) == 72 && sizeof(v1::SerializedLocationMapBlock) == 24 &&
                  sizeof(v1::IntegratedLegendre) == 1,
              "raw records are copied as their bytes");

// The code tells the causes apart: no_buffer_space for a size that cannot be held,
// invalid_argument for a variant without a value, result_out_of_range for input that ends too
// early, bad_message for an unknown variant index.
[[noreturn]] void fail(std::errc code)
{
    throw std::system_error(std::make_error_code(code));
}

// ---- encoding ------------------------------------------------------------------------------

// Runs twice over a file: counting its bytes, then writing them into a buffer of exactly that
// size, so that a file of hundreds of megabytes is never copied by the buffer's growth.
class Encoder
{
public:
    // Counts without writing when `out` is null.
    explicit Encoder(std::vector<std::byte>* out) : out_(out) {}

    void bytes(const void* data, std::size_t size)
    {
        // Compared by subtraction, because size_ + size could wrap around and pass a direct check.
        if (size > std::numeric_limits<std::size_t>::max() - size_)
        {
            fail(std::errc::no_buffer_space);
        }
        size_ += size;
        if (out_ != nullptr)
        {
            const auto* first = static_cast<const std::byte*>(data);
            out_->insert(out_->end(), first, first + size);
        }
    }
    std::size_t size() const { return size_; }
    template <typename T> void number(T value)
    {
        static_assert(std::is_arithmetic_v<T>);
        bytes(&value, sizeof(T));
    }
    void count(std::size_t n) { number(static_cast<std::uint64_t>(n)); }

private:
    // Not owned; null selects the counting pass. size_ covers what went through this encoder, not
    // what the buffer held before.
    std::vector<std::byte>* out_;
    std::size_t size_ = 0;
};

// Declared ahead so that the container and variant overloads can recurse into types whose
// encode_value comes further down, such as SerializedDomain.
template <typename T> void encode(Encoder& out, const T& value);

template <typename T>
requires std::is_arithmetic_v<T> void encode_value(Encoder& out, const T& value)
{
    out.number(value);
}

void encode_value(Encoder&, const v1::Placeholder&) {}
void encode_value(Encoder& out, const v1::GridData<3>& grid) { out.bytes(&grid, sizeof(grid)); }
void encode_value(Encoder& out, const v1::SerializedLocationMapBlock& block) { out.bytes(&block, sizeof(block)); }
void encode_value(Encoder& out, const v1::IntegratedLegendre& basis) { out.bytes(&basis, sizeof(basis)); }

void encode_value(Encoder& out, const v1::ContainerWrapper<std::string>& text)
{
    out.count(text.container.size());
    out.bytes(text.container.data(), text.container.size());
}

template <typename T> void encode_value(Encoder& out, const v1::ContainerWrapper<std::vector<T>>& array)
{
    out.count(array.container.size());
    // Numbers are contiguous and go out in one copy; other elements are encoded one by one.
    // std::vector<bool> has no data(), so booleans need an overload of their own.
    if constexpr (std::is_arithmetic_v<T>)
    {
        out.bytes(array.container.data(), array.container.size() * sizeof(T));
    }
    else
    {
        for (const T& element : array.container)
        {
            encode(out, element);
        }
    }
}

// Packs eight booleans to a byte, lowest bit first, and writes size / 8 + 1 bytes. Ten values take
// 2 bytes, eight also take 2, the second being zero, and an empty vector takes 1. The decoder
// expects that extra byte; dropping it for multiples of eight would shift everything that follows.
void encode_value(Encoder& out, const v1::VectorBoolWrapper& booleans)
{
    const std::vector<bool>& b = booleans.container;
    out.count(b.size());
    const std::size_t full = b.size() / 8;
    for (std::size_t i = 0; i <= full; ++i)
    {
        std::uint8_t byte = 0;
        for (std::size_t j = 0; j < 8 && 8 * i + j < b.size(); ++j)
        {
            byte = static_cast<std::uint8_t>(byte | (b[8 * i + j] ? 1u << j : 0u));
        }
        out.number(byte);
    }
}

template <typename... Ts> void encode_value(Encoder& out, const std::variant<Ts...>& variant)
{
    // Without a value the index is std::variant_npos, which the cast to one byte would store as
    // 255.
    if (variant.valueless_by_exception())
    {
        fail(std::errc::invalid_argument);
    }
    out.number(static_cast<std::uint8_t>(variant.index()));
    std::visit([&out](const auto& alternative) { encode(out, alternative); }, variant);
}

void encode_value(Encoder& out, const v1::SerializedDomain& domain)
{
    encode(out, domain.grid);
    encode(out, domain.values);
}
void encode_value(Encoder& out, const v1::SerializedDomains& domains)
{
    encode(out, domains.grid);
    encode(out, domains.domains);
}
void encode_value(Encoder& out, const v1::SerializedBlockLocationMap& map)
{
    encode(out, map.blocks);
    encode(out, map.location_map);
    encode(out, map.num_dofs);
}
void encode_value(Encoder& out, const v1::SerializedLocationMap& map)
{
    encode(out, map.ids);
    encode(out, map.num_fields);
    encode(out, map.num_functions);
}
void encode_value(Encoder& out, const v1::ProjectedSolution& projection)
{
    encode(out, projection.numbering);
    encode(out, projection.values);
    encode(out, projection.degree);
}
void encode_value(Encoder& out, const v1::DefaultSolidFromVoxels& solids) { encode(out, solids.basis); }
void encode_value(Encoder& out, const v1::SerializedSolution& solution)
{
    encode(out, solution.model);
    encode(out, solution.dimension);
    encode(out, solution.voxelizations);
    encode(out, solution.block_location_map);
    encode(out, solution.dofs);
    encode(out, solution.projected_solution);
    encode(out, solution.solids);
}
void encode_value(Encoder& out, const v1::KvFile& file)
{
    // No count precedes the signature; the decoder takes the length from the member it fills.
    out.bytes(file.signature.data(), file.signature.size());
    encode(out, file.solution);
}

template <typename T> void encode(Encoder& out, const T& value) { encode_value(out, value); }

// ---- decoding ------------------------------------------------------------------------------

class Decoder
{
public:
    Decoder(const char* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t remaining() const { return size_ - position_; }
    void bytes(void* target, std::size_t size)
    {
        // position_ never exceeds size_, so remaining() cannot wrap and the copy stays within the
        // input.
        if (size > remaining())
        {
            fail(std::errc::result_out_of_range);
        }
        // An empty container may return null from data(), and std::memcpy must not be given a null
        // pointer even for zero bytes.
        if (size > 0)
        {
            std::memcpy(target, data_ + position_, size);
        }
        position_ += size;
    }
    template <typename T> T number()
    {
        T value{};
        bytes(&value, sizeof(T));
        return value;
    }
    // A count of elements of which each takes at least `element_size` bytes: refused when the
    // bytes left cannot hold them, before anything is allocated.
    std::size_t count(std::size_t element_size)
    {
        const auto n = number<std::uint64_t>();
        // Dividing keeps a huge n from overflowing a product: with 20 bytes left and 8-byte
        // elements, at most 2 are accepted. For the same reason n * sizeof(T) cannot overflow in
        // the array overload.
        if (element_size > 0 && n > remaining() / element_size)
        {
            fail(std::errc::result_out_of_range);
        }
        return static_cast<std::size_t>(n);
    }
    std::uint8_t index(std::size_t num_alternatives)
    {
        const auto i = number<std::uint8_t>();
        if (i >= num_alternatives)
        {
            fail(std::errc::bad_message);
        }
        return i;
    }

private:
    const char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// The fewest bytes one element of a container takes.
template <typename T> constexpr std::size_t smallest_encoding()
{
    if constexpr (std::is_arithmetic_v<T>)
    {
        return sizeof(T);
    }
    else if constexpr (std::is_same_v<T, v1::SerializedLocationMapBlock>)
    {
        return sizeof(v1::SerializedLocationMapBlock);
    }
    else
    {
        // A vector of another record type needs its own branch first, or the build stops here. A
        // domain takes at least 72 + 1 + 8 = 81 bytes, so 200 remaining bytes admit at most 2. A
        // value above the true minimum would refuse valid files.
        static_assert(std::is_same_v<T, v1::SerializedDomain>);
        return sizeof(v1::GridData<3>) + 1 + 8; // grid, index, an empty array
    }
}

template <typename T> void decode(Decoder& in, T& value);

template <typename T>
requires std::is_arithmetic_v<T> void decode_value(Decoder& in, T& value)
{
    value = in.number<T>();
}

void decode_value(Decoder&, v1::Placeholder&) {}
void decode_value(Decoder& in, v1::GridData<3>& grid) { in.bytes(&grid, sizeof(grid)); }
void decode_value(Decoder& in, v1::SerializedLocationMapBlock& block) { in.bytes(&block, sizeof(block)); }
void decode_value(Decoder& in, v1::IntegratedLegendre& basis) { in.bytes(&basis, sizeof(basis)); }

void decode_value(Decoder& in, v1::ContainerWrapper<std::string>& text)
{
    const std::size_t n = in.count(1);
    text.container.resize(n);
    in.bytes(text.container.data(), n);
}

template <typename T> void decode_value(Decoder& in, v1::ContainerWrapper<std::vector<T>>& array)
{
    const std::size_t n = in.count(smallest_encoding<T>());
    array.container.clear();
    if constexpr (std::is_arithmetic_v<T>)
    {
        array.container.resize(n);
        in.bytes(array.container.data(), n * sizeof(T));
    }
    else
    {
        array.container.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
        {
            decode(in, array.container.emplace_back());
        }
    }
}

void decode_value(Decoder& in, v1::VectorBoolWrapper& booleans)
{
    const auto n = in.number<std::uint64_t>();
    // The packed form needs n / 8 + 1 bytes. Eight booleans with 1 byte left fail, since 1 >= 1;
    // with 2 bytes left they pass.
    if (n / 8 >= in.remaining())
    {
        fail(std::errc::result_out_of_range);
    }
    std::vector<bool>& b = booleans.container;
    b.assign(static_cast<std::size_t>(n), false);
    const std::size_t full = b.size() / 8;
    for (std::size_t i = 0; i <= full; ++i)
    {
        const auto byte = in.number<std::uint8_t>();
        for (std::size_t j = 0; j < 8 && 8 * i + j < b.size(); ++j)
        {
            b[8 * i + j] = ((byte >> j) & 1u) != 0;
        }
    }
}

// Turns the runtime index into a compile-time one by trying I = 0, 1, 2 and so on: index 2 passes
// two steps, then emplaces alternative 2 and decodes into it. Decoder::index has already ensured
// that some step matches; with a larger index the recursion would end and leave the variant
// unchanged.
template <std::size_t I, typename... Ts> void emplace_and_decode(Decoder& in, std::variant<Ts...>& variant, std::size_t index)
{
    if constexpr (I < sizeof...(Ts))
    {
        if (index == I)
        {
            decode(in, variant.template emplace<I>());
            return;
        }
        emplace_and_decode<I + 1>(in, variant, index);
    }
}

template <typename... Ts> void decode_value(Decoder& in, std::variant<Ts...>& variant)
{
    const std::size_t index = in.index(sizeof...(Ts));
    emplace_and_decode<0>(in, variant, index);
}

void decode_value(Decoder& in, v1::SerializedDomain& domain)
{
    decode(in, domain.grid);
    decode(in, domain.values);
}
void decode_value(Decoder& in, v1::SerializedDomains& domains)
{
    decode(in, domains.grid);
    decode(in, domains.domains);
}
void decode_value(Decoder& in, v1::SerializedBlockLocationMap& map)
{
    decode(in, map.blocks);
    decode(in, map.location_map);
    decode(in, map.num_dofs);
}
void decode_value(Decoder& in, v1::SerializedLocationMap& map)
{
    decode(in, map.ids);
    decode(in, map.num_fields);
    decode(in, map.num_functions);
}
void decode_value(Decoder& in, v1::ProjectedSolution& projection)
{
    decode(in, projection.numbering);
    decode(in, projection.values);
    decode(in, projection.degree);
}
void decode_value(Decoder& in, v1::DefaultSolidFromVoxels& solids) { decode(in, solids.basis); }
void decode_value(Decoder& in, v1::SerializedSolution& solution)
{
    decode(in, solution.model);
    decode(in, solution.dimension);
    decode(in, solution.voxelizations);
    decode(in, solution.block_location_map);
    decode(in, solution.dofs);
    decode(in, solution.projected_solution);
    decode(in, solution.solids);
}
void decode_value(Decoder& in, v1::KvFile& file)
{
    in.bytes(file.signature.data(), file.signature.size());
    decode(in, file.solution);
}

template <typename T> void decode(Decoder& in, T& value) { decode_value(in, value); }

} // namespace

void Serializer<std::vector<std::byte>>::serialize(const v1::KvFile& file)
{
    Encoder counter(nullptr);
    encode(counter, file);
    // The counting pass meets a variant without a value before data_ is touched. The new bytes are
    // appended to what data_ already holds, hence the limit on the sum of both sizes.
    if (counter.size() > data_.max_size() - data_.size())
    {
        fail(std::errc::no_buffer_space);
    }
    data_.reserve(data_.size() + counter.size());
    Encoder out(&data_);
    encode(out, file);
}

// Fills the file object in place, so an error midway leaves the members read before it already
// replaced. Reading ends after the last member, whatever follows it.
void Deserializer<std::vector<char>>::deserialize(v1::KvFile& file) const
{
    Decoder in(bytes_.data(), bytes_.size());
    decode(in, file);
}

} // namespace quenta::io

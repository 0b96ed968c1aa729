#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "build/schema/FormatVersion.h"
#include "build/utf/UtfColumnList.h"

// The columns of a table schema: plain columns, reserved placeholder columns,
// and columns chosen by a condition on the binary's format version or on its
// being a preview binary.
namespace Qivx::Zel2::TomToBinary {

// What the conditions look at: the format version of the binary being written
// (KCF or KCB, matching the schema) and whether it is made for preview (1).
struct SchemaContext {
    BinaryVersion version;
    std::uint8_t preview = 0;
};

namespace core {

class KestoBinaryFieldBase {
public:
    virtual ~KestoBinaryFieldBase() = default;
};

class UtfFieldBase : public KestoBinaryFieldBase {
public:
    virtual ColumnDescriptor GetDescriptor() const = 0;
};

// A plain column; the name is a text that outlives the schema (a literal).
class UtfField final : public UtfFieldBase {
public:
    UtfField(const char* name, std::uint32_t type) : descriptor_{name, type} {}
    ColumnDescriptor GetDescriptor() const override { return descriptor_; }

private:
    ColumnDescriptor descriptor_;
};

// The uint8 column "R<N>" that keeps the place of a column an older or newer
// format has there; it always holds 0.
template <int N>
class ReservedField final : public UtfFieldBase {
    static_assert(N >= 0 && N <= 34, "reserved columns are R0 to R34");

public:
    ColumnDescriptor GetDescriptor() const override { return ColumnDescriptor{kName.data(), kUtfUint8}; }

private:
    // Static, so that a column list never points into a schema that is gone.
    static constexpr std::array<char, 4> kName = [] {
        std::array<char, 4> name{'R', 0, 0, 0};
        if constexpr (N >= 10) {
            name[1] = static_cast<char>('0' + N / 10);
            name[2] = static_cast<char>('0' + N % 10);
        } else {
            name[1] = static_cast<char>('0' + N);
        }
        return name;
    }();
};

class Comparator : public KestoBinaryFieldBase {
public:
    virtual bool Evaluate(const SchemaContext& context) const = 0;
};

template <class V>
concept FormatVersionConstant = requires {
    { V::value } -> std::convertible_to<BinaryVersion>;
};

// True for an unset (newest) context version and for any version not below V.
template <FormatVersionConstant V>
class GreaterEQThan final : public Comparator {
public:
    bool Evaluate(const SchemaContext& context) const override
    {
        return context.version.IsUnset() || CompareVersions(context.version, V::value) >= 0;
    }
};

// True for a set context version below V; an unset version never is.
template <FormatVersionConstant V>
class LessThan final : public Comparator {
public:
    bool Evaluate(const SchemaContext& context) const override
    {
        return !context.version.IsUnset() && CompareVersions(context.version, V::value) < 0;
    }
};

// True for versions from `since` (0: every version) up to, not including,
// `before` (0: no end), both in the packed form of the files' "Version"; an
// unset context version is the newest one.
class InVersionRange final : public Comparator {
public:
    InVersionRange(std::uint32_t since, std::uint32_t before) : since_(since), before_(before) {}
    bool Evaluate(const SchemaContext& context) const override;

private:
    std::uint32_t since_;
    std::uint32_t before_;
};

class IsPreviewBinary final : public Comparator {
public:
    bool Evaluate(const SchemaContext& context) const override { return context.preview == 1; }
};

class ConditionIF;

// One place of a schema or a condition: a column, a condition, or nothing.
class ColumnSlot {
public:
    ColumnSlot();
    ColumnSlot(std::nullptr_t);
    template <class Field>
        requires std::derived_from<std::remove_cvref_t<Field>, UtfFieldBase>
    ColumnSlot(Field&& field) : ColumnSlot(std::unique_ptr<UtfFieldBase>(
                                    std::make_unique<std::remove_cvref_t<Field>>(std::forward<Field>(field))))
    {
    }
    ColumnSlot(ConditionIF&& condition);
    ColumnSlot(std::unique_ptr<UtfFieldBase> field);
    ColumnSlot(std::unique_ptr<ConditionIF> condition);
    ColumnSlot(ColumnSlot&&) noexcept;
    ColumnSlot& operator=(ColumnSlot&&) noexcept;
    ~ColumnSlot();

    // The slot's column for the context; "no column" (null name, type 13) for
    // an empty slot or a condition that yields nothing.
    ColumnDescriptor GetDescriptor(const SchemaContext& context) const;

private:
    std::unique_ptr<UtfFieldBase> field_;
    std::unique_ptr<ConditionIF> condition_;
};

// The then-column when the comparator holds, else the else-column; either may
// be another condition or empty.
class ConditionIF final : public KestoBinaryFieldBase {
public:
    ConditionIF(std::unique_ptr<Comparator> comparator, ColumnSlot then, ColumnSlot otherwise = nullptr);
    template <class Test>
        requires std::derived_from<Test, Comparator>
    ConditionIF(Test comparator, ColumnSlot then, ColumnSlot otherwise = nullptr)
        : ConditionIF(std::unique_ptr<Comparator>(std::make_unique<Test>(std::move(comparator))), std::move(then),
                      std::move(otherwise))
    {
    }

    ColumnDescriptor GetDescriptor(const SchemaContext& context) const;

private:
    std::unique_ptr<Comparator> comparator_;
    ColumnSlot then_;
    ColumnSlot otherwise_;
};

} // namespace core

using core::ConditionIF;
using core::GreaterEQThan;
using core::InVersionRange;
using core::IsPreviewBinary;
using core::LessThan;
using core::ReservedField;
using core::UtfField;

// A column that formats before `Version` lack.
template <class Version>
ConditionIF ColumnSince(const char* name, std::uint32_t type)
{
    return ConditionIF(GreaterEQThan<Version>(), UtfField(name, type));
}

// A column from `Version` on; earlier formats hold the reserved column "R<N>"
// in its place.
template <class Version, int N>
ConditionIF ColumnSinceElseReserved(const char* name, std::uint32_t type = kUtfData)
{
    return ConditionIF(GreaterEQThan<Version>(), UtfField(name, type), ReservedField<N>());
}

} // namespace Qivx::Zel2::TomToBinary

#include "build/schema/ColumnConditions.h"

namespace Qivx::Zel2::TomToBinary::core {

ColumnSlot::ColumnSlot() = default;
ColumnSlot::ColumnSlot(std::nullptr_t) {}
ColumnSlot::ColumnSlot(ConditionIF&& condition) : condition_(std::make_unique<ConditionIF>(std::move(condition))) {}
ColumnSlot::ColumnSlot(std::unique_ptr<UtfFieldBase> field) : field_(std::move(field)) {}
ColumnSlot::ColumnSlot(std::unique_ptr<ConditionIF> condition) : condition_(std::move(condition)) {}
ColumnSlot::ColumnSlot(ColumnSlot&&) noexcept = default;
ColumnSlot& ColumnSlot::operator=(ColumnSlot&&) noexcept = default;
ColumnSlot::~ColumnSlot() = default;

ColumnDescriptor ColumnSlot::GetDescriptor(const SchemaContext& context) const
{
    if (condition_)
        return condition_->GetDescriptor(context);
    if (field_)
        return field_->GetDescriptor();
    return ColumnDescriptor{};
}

bool InVersionRange::Evaluate(const SchemaContext& context) const
{
    if (context.version.IsUnset())
        return before_ == 0;
    const std::uint32_t version = BinaryVersionToDecimalDigits(context.version);
    return version >= since_ && (before_ == 0 || version < before_);
}

ConditionIF::ConditionIF(std::unique_ptr<Comparator> comparator, ColumnSlot then, ColumnSlot otherwise)
    : comparator_(std::move(comparator)), then_(std::move(then)), otherwise_(std::move(otherwise))
{
}

ColumnDescriptor ConditionIF::GetDescriptor(const SchemaContext& context) const
{
    const bool holds = comparator_ && comparator_->Evaluate(context);
    return (holds ? then_ : otherwise_).GetDescriptor(context);
}

} // namespace Qivx::Zel2::TomToBinary::core

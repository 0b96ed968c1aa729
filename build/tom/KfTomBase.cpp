#include "build/tom/KfTomBase.h"

#include <cstring>

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {

KfTomBase::~KfTomBase() = default;

KfTomCommand::~KfTomCommand() = default;

KfTomCommand::Rare& KfTomCommand::MakeRare()
{
    if (mRare == nullptr)
        mRare = std::make_unique<Rare>();
    return *mRare;
}

void KfTomCommand::SetTarget(KfTomBase* value)
{
    if (value != nullptr || mRare != nullptr)
        MakeRare().target = value;
}

void KfTomCommand::SetParams(std::vector<std::int32_t> ints, std::vector<float> floats)
{
    if (ints.size() + floats.size() <= kInlineWords) {
        if (mRare != nullptr) {
            mRare->spilled = false;
            mRare->ints = {};
            mRare->floats = {};
        }
        mIntCount = static_cast<std::uint8_t>(ints.size());
        mFloatCount = static_cast<std::uint8_t>(floats.size());
        std::memset(mWords, 0, sizeof mWords);
        if (!ints.empty())
            std::memcpy(mWords, ints.data(), ints.size() * sizeof(std::uint32_t));
        if (!floats.empty())
            std::memcpy(mWords + ints.size(), floats.data(), floats.size() * sizeof(std::uint32_t));
        return;
    }
    Rare& rare = MakeRare();
    rare.spilled = true;
    rare.ints = std::move(ints);
    rare.floats = std::move(floats);
    mIntCount = 0;
    mFloatCount = 0;
}

std::size_t KfTomCommand::IntParamCount() const { return Spilled() ? mRare->ints.size() : mIntCount; }

std::size_t KfTomCommand::FloatParamCount() const { return Spilled() ? mRare->floats.size() : mFloatCount; }

std::int32_t KfTomCommand::IntParam(std::size_t index) const
{
    if (Spilled())
        return mRare->ints[index];
    std::int32_t value = 0;
    std::memcpy(&value, mWords + index, sizeof value);
    return value;
}

float KfTomCommand::FloatParam(std::size_t index) const
{
    if (Spilled())
        return mRare->floats[index];
    float value = 0.0f;
    std::memcpy(&value, mWords + mIntCount + index, sizeof value);
    return value;
}

std::vector<std::int32_t> KfTomCommand::GetIntParams() const
{
    if (Spilled())
        return mRare->ints;
    std::vector<std::int32_t> ints(mIntCount);
    for (std::size_t i = 0; i < ints.size(); ++i)
        ints[i] = IntParam(i);
    return ints;
}

std::vector<float> KfTomCommand::GetFloatParams() const
{
    if (Spilled())
        return mRare->floats;
    std::vector<float> floats(mFloatCount);
    for (std::size_t i = 0; i < floats.size(); ++i)
        floats[i] = FloatParam(i);
    return floats;
}

void KfTomCommand::SetIntParams(std::vector<std::int32_t> value) { SetParams(std::move(value), GetFloatParams()); }

void KfTomCommand::SetFloatParams(std::vector<float> value) { SetParams(GetIntParams(), std::move(value)); }

const std::vector<std::int64_t>& KfTomCommand::GetLongParams() const
{
    static const std::vector<std::int64_t> none;
    return mRare != nullptr ? mRare->longs : none;
}

void KfTomCommand::SetLongParams(std::vector<std::int64_t> value)
{
    if (!value.empty() || mRare != nullptr)
        MakeRare().longs = std::move(value);
}

const KfTomCommand::List& KfTomCommand::GetSubCommands() const
{
    static const List none;
    return mRare != nullptr ? mRare->subCommands : none;
}

void KfTomCommand::SetSubCommands(List value)
{
    if (!value.empty() || mRare != nullptr)
        MakeRare().subCommands = std::move(value);
}

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

#include "build/encode/QivSamplingRateConverter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::atomic<int> gLibraryUseCount{0};

} // namespace

bool IsConvertibleSamplingRate(std::int64_t rate) { return rate > 0 && rate <= kMaxConvertibleSamplingRate; }

QivSamplingRateConverter::QivSamplingRateConverter() : mOutput(48000) {}

IQivSamplingRateConverter* QivSamplingRateConverter::Clone() const { return new QivSamplingRateConverter(*this); }

void QivSamplingRateConverter::SetMaxTableSize(std::int64_t bytes)
{
    if (bytes < 0) {
        return;
    }
    Reset();
    mMaxTableBytes = bytes;
    RebuildTable();
}

void QivSamplingRateConverter::SetSamplingRates(std::int32_t inputRate, std::int32_t outputRate)
{
    if (!IsConvertibleSamplingRate(inputRate) || !IsConvertibleSamplingRate(outputRate)) {
        return;
    }
    Reset();
    if (inputRate == mInputRate && outputRate == mOutputRate) {
        return;
    }
    mInputRate = inputRate;
    mOutputRate = outputRate;
    // 64-bit: the least common multiple of two nearby rates (48000 and 47999)
    // is far beyond 32 bits.
    std::int64_t multiple = std::lcm(std::int64_t(inputRate), std::int64_t(outputRate));
    mDown = multiple / outputRate;
    mUp = multiple / inputRate;
    mCutoff = 0.5 / double(std::max(mUp, mDown));
    mAngularCutoff = 2.0 * kPi * mCutoff;
    RebuildTable();
    RebuildBuffers();
}

void QivSamplingRateConverter::GetSamplingRates(std::int32_t* inputRate, std::int32_t* outputRate) const
{
    if (inputRate != nullptr) {
        *inputRate = mInputRate;
    }
    if (outputRate != nullptr) {
        *outputRate = mOutputRate;
    }
}

void QivSamplingRateConverter::SetQuality(std::uint32_t quality)
{
    if (quality < 3 || quality > 10) {
        return;
    }
    Reset();
    if (quality == mQuality) {
        return;
    }
    mQuality = quality;
    RebuildTable();
    RebuildBuffers();
}

void QivSamplingRateConverter::Reset()
{
    std::fill(mOutput.begin(), mOutput.end(), 0.0);
    mHistory.clear();
    mSkip = 0;
    mPrimed = false;
    mFlushed = false;
}

double QivSamplingRateConverter::Coefficient(std::int64_t phase, std::int64_t tap) const
{
    std::int64_t j = tap * mUp + phase;
    if (j >= mLength) {
        return 0.0;
    }
    std::int64_t i = j - mCentre;
    if (i == 0) {
        return 2.0 * mCutoff * double(mUp);
    }
    double window = (1.0 - std::cos(2.0 * kPi * double(j) / double(mLength - 1))) * 0.5;
    return window * std::sin(double(i) * mAngularCutoff) / (double(i) * kPi) * double(mUp);
}

void QivSamplingRateConverter::RebuildTable()
{
    if (mUp <= 0 || mDown <= 0 || mQuality < 3 || mQuality > 10) {
        return;
    }
    mTable.reset();
    mTaps = 1 << mQuality;
    mLength = mUp * mTaps - 1;
    mCentre = mLength / 2;
    if (mUp == mDown || mLength * 8 >= mMaxTableBytes) {
        return;
    }
    // Phase-major: phase p's taps are contiguous.
    auto table = std::make_shared<std::vector<double>>(std::size_t(mUp * mTaps), 0.0);
    mTable.reset();
    for (std::int64_t p = 0; p < mUp; ++p) {
        for (std::int64_t k = 0; k < mTaps; ++k) {
            (*table)[std::size_t(p * mTaps + k)] = Coefficient(p, k);
        }
    }
    mTable = std::move(table);
}

void QivSamplingRateConverter::RebuildBuffers()
{
    mPreRoll = mTaps / 2 - 1;
    if (mUp != mDown) {
        mWindow = (mDown * (mUp - 1) + mUp + mLength) / mUp;
        mOutput.assign(std::size_t(2 * std::int64_t(mOutputRate)), 0.0);
    } else {
        mWindow = 0;
        mOutput.assign(std::size_t(mOutputRate), 0.0);
    }
    mHistory.clear();
    mSkip = 0;
}

void QivSamplingRateConverter::PolyphaseStep(const double* x)
{
    std::int64_t phase = mCentre % mUp;
    std::int64_t accumulator = phase;
    std::int64_t target = 0;
    std::int64_t offset = 0;
    const double* table = mTable ? mTable->data() : nullptr;
    for (std::int64_t n = 0; n < mUp; ++n) {
        double y = 0.0;
        if (table != nullptr) {
            const double* h = table + phase * mTaps;
            for (int k = 0; k < mTaps; ++k) {
                y += h[k] * x[offset + k];
            }
        } else {
            for (int k = 0; k < mTaps; ++k) {
                y += Coefficient(phase, k) * x[offset + k];
            }
        }
        mOutput.push_back(y);
        target += mDown;
        while (accumulator < target) {
            accumulator += mUp;
            ++offset;
        }
        phase = accumulator - target;
    }
}

void QivSamplingRateConverter::Process(const double* input, std::int32_t count, const double** output,
                                       std::int32_t* outputCount)
{
    if (input == nullptr || output == nullptr || outputCount == nullptr || count < 0) {
        return;
    }
    if (mUp == mDown) {
        mOutput.assign(input, input + count);
        *output = mOutput.data();
        *outputCount = count;
        return;
    }
    if (count > mInputRate) {
        return;
    }
    if (!mPrimed && count > 0) {
        mHistory.assign(std::size_t(std::max<std::int64_t>(mPreRoll, 0)), input[0]);
        mPrimed = true;
    }
    mOutput.clear();
    *output = nullptr;
    *outputCount = 0;
    // A window step larger than the window leaves input unread between
    // windows, possibly beyond the end of the previous call's input.
    std::int64_t offset = std::min<std::int64_t>(mSkip, count);
    mSkip -= offset;
    if (mSkip > 0) {
        return;
    }
    // Windows that begin in the kept history: the history grows by just the
    // input each needs.
    const auto held = std::int64_t(mHistory.size());
    std::int64_t start = 0;
    while (start < held && start + mWindow <= held + (count - offset)) {
        std::int64_t need = start + mWindow;
        if (std::int64_t(mHistory.size()) < need) {
            const double* from = input + offset + (std::int64_t(mHistory.size()) - held);
            mHistory.insert(mHistory.end(), from, input + offset + (need - held));
        }
        PolyphaseStep(mHistory.data() + start);
        start += mDown;
    }
    if (start < held) {
        mHistory.insert(mHistory.end(), input + offset + (std::int64_t(mHistory.size()) - held), input + count);
        mHistory.erase(mHistory.begin(), mHistory.begin() + start);
    } else {
        // Windows that lie wholly in this call's input are read in place.
        std::int64_t at = offset + (start - held);
        while (at + mWindow <= count) {
            PolyphaseStep(input + at);
            at += mDown;
        }
        if (at <= count) {
            mHistory.assign(input + at, input + count);
        } else {
            mHistory.clear();
            mSkip = at - count;
        }
    }
    if (!mOutput.empty()) {
        *output = mOutput.data();
        *outputCount = std::int32_t(mOutput.size());
    }
}

void QivSamplingRateConverter::Flush(const double** output, std::int32_t* outputCount)
{
    if (output == nullptr || outputCount == nullptr) {
        return;
    }
    *output = nullptr;
    *outputCount = 0;
    mFlushed = true;
    std::int64_t fill = std::int64_t(mHistory.size());
    if (mUp == mDown || fill < 1) {
        return;
    }
    double last = mHistory.back();
    auto expected = std::int64_t(std::floor(double(fill - mPreRoll) * double(mUp) / double(mDown) + 0.5));
    if (expected < 1) {
        return;
    }
    mOutput.clear();
    while (std::int64_t(mOutput.size()) < expected) {
        if (std::int64_t(mHistory.size()) < mWindow) {
            mHistory.resize(std::size_t(mWindow), last);
        }
        PolyphaseStep(mHistory.data());
        mHistory.erase(mHistory.begin(), mHistory.begin() + std::min<std::int64_t>(mDown, mWindow));
    }
    mHistory.clear();
    mOutput.resize(std::size_t(expected));
    *output = mOutput.data();
    *outputCount = std::int32_t(expected);
}

IQivSamplingRateConverter* CreateSamplingRateConverter() { return new QivSamplingRateConverter(); }

const std::string& GetSamplingRateConverterBanner()
{
    static const std::string banner =
        std::string("QIV Sampling Rate Converter/PCx64 Ver.2.00.04 Build:") + __DATE__ + " " + __TIME__;
    return banner;
}

void InitializeSamplingRateConverterLibrary()
{
    GetSamplingRateConverterBanner();
    ++gLibraryUseCount;
}

void FinalizeSamplingRateConverterLibrary()
{
    int count = gLibraryUseCount.load();
    while (count > 0 && !gLibraryUseCount.compare_exchange_weak(count, count - 1)) {
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary

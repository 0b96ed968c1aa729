#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// Converts one channel of double samples between two sampling rates by
// rational factors: up-sample by L, Hann-windowed sinc low-pass, down-sample
// by D, evaluated in polyphase form.
class IQivSamplingRateConverter {
public:
    virtual IQivSamplingRateConverter* Clone() const = 0;
    virtual void SetMaxTableSize(std::int64_t bytes) = 0;
    virtual std::int64_t GetMaxTableSize() const = 0;
    virtual void SetSamplingRates(std::int32_t inputRate, std::int32_t outputRate) = 0;
    virtual void GetSamplingRates(std::int32_t* inputRate, std::int32_t* outputRate) const = 0;
    virtual void SetQuality(std::uint32_t quality) = 0;
    virtual std::uint32_t GetQuality() const = 0;
    virtual void Reset() = 0;
    // At most one second of input (the input rate) per call. The output stays
    // valid until the next call on the same converter.
    virtual void Process(const double* input, std::int32_t count, const double** output,
                         std::int32_t* outputCount) = 0;
    virtual void Flush(const double** output, std::int32_t* outputCount) = 0;
    virtual ~IQivSamplingRateConverter() = default;
};

// Rates the converter takes. The polyphase step computes L outputs at once and
// keeps one second of input and two of output, so rates are bounded to keep
// those buffers finite; every pair within the bound converts.
inline constexpr std::int32_t kMaxConvertibleSamplingRate = 768000;
bool IsConvertibleSamplingRate(std::int64_t rate);

class QivSamplingRateConverter final : public IQivSamplingRateConverter {
public:
    QivSamplingRateConverter();

    IQivSamplingRateConverter* Clone() const override;
    void SetMaxTableSize(std::int64_t bytes) override;
    std::int64_t GetMaxTableSize() const override { return mMaxTableBytes; }
    // Ignored unless both rates are convertible.
    void SetSamplingRates(std::int32_t inputRate, std::int32_t outputRate) override;
    void GetSamplingRates(std::int32_t* inputRate, std::int32_t* outputRate) const override;
    // Ignored outside 3 to 10.
    void SetQuality(std::uint32_t quality) override;
    std::uint32_t GetQuality() const override { return mQuality; }
    void Reset() override;
    void Process(const double* input, std::int32_t count, const double** output,
                 std::int32_t* outputCount) override;
    void Flush(const double** output, std::int32_t* outputCount) override;

    std::int64_t GetUpFactor() const { return mUp; }
    std::int64_t GetDownFactor() const { return mDown; }
    std::int64_t GetWindowLength() const { return mWindow; }
    int GetTaps() const { return mTaps; }
    double GetCutoff() const { return mCutoff; }
    // False when the coefficients are computed as they are needed.
    bool HasCoefficientTable() const { return mTable != nullptr; }

private:
    void RebuildTable();
    void RebuildBuffers();
    double Coefficient(std::int64_t phase, std::int64_t tap) const;
    // L outputs from the window that starts at x.
    void PolyphaseStep(const double* x);

    std::int64_t mMaxTableBytes = 2147483648LL;
    std::vector<double> mOutput;
    std::vector<double> mHistory; // pending input; the next window starts at its front
    std::int64_t mSkip = 0;       // input to pass over before the next window
    std::int64_t mPreRoll = -1;
    std::int32_t mInputRate = 48000;
    std::int32_t mOutputRate = 48000;
    std::int64_t mDown = 1;
    std::int64_t mUp = 1;
    double mCutoff = 0.5;
    double mAngularCutoff = 3.14159265358979323846;
    std::int64_t mWindow = 0;
    std::shared_ptr<const std::vector<double>> mTable; // shared by clones
    std::int64_t mLength = 0;                           // N
    std::int64_t mCentre = 0;
    int mTaps = 0;
    std::uint32_t mQuality = 10;
    bool mPrimed = false;
    bool mFlushed = false;
};

IQivSamplingRateConverter* CreateSamplingRateConverter();
void InitializeSamplingRateConverterLibrary();
void FinalizeSamplingRateConverterLibrary();
const std::string& GetSamplingRateConverterBanner();

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary

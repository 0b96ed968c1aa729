#pragma once

#include <string>

#include "model/KfOoBase.h"

// Encode jobs and their processing steps.
namespace Qivx::Zel2::QivKestoForge::KfCore {

enum class EncodeJobParamType : int {
    InsertSilenceIntro = 0,
    InsertSilenceOutro = 1,
    Trim = 2,
};

// How a waveform is prepared before encoding and which wave banks receive it.
// Its children are its steps, in processing order.
class KfOoEncodeJob : public KfOoBase, public IKfOoTom {
    QIV_SELKA_OBJECT(KfOoEncodeJob, "Qivx.QivKestoForge.KfCore.KfOoEncodeJob")
public:
    bool CanDelete() const override { return true; }
    bool CanRename() const override { return true; }

    const unsigned int& GetKwbId_Memory() const { return mKwbId_Memory; }
    void SetKwbId_Memory(unsigned int id) { mKwbId_Memory = id; }
    const unsigned int& GetKwbId_Stream() const { return mKwbId_Stream; }
    void SetKwbId_Stream(unsigned int id) { mKwbId_Stream = id; }

private:
    unsigned int mKwbId_Memory = 0;
    unsigned int mKwbId_Stream = 0;
};

// One processing step. Its descriptor names the step in the encode cache, so
// that a changed step gives another cached file.
class KfOoEncodeJobParamBase : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoEncodeJobParamBase, "Qivx.QivKestoForge.KfCore.KfOoEncodeJobParamBase")
public:
    bool CanDelete() const override { return true; }
    bool CanRename() const override { return true; }

    // Read-only as a field; each kind of step sets its own.
    virtual const EncodeJobParamType& GetParamType() const { return mParamType; }
    virtual void SetParamType(int type) { mParamType = static_cast<EncodeJobParamType>(type); }
    // Empty for a step of no kind.
    virtual const std::string& GetDescriptor() const { return mBaseDescriptor; }

    // A disabled step is not applied but keeps its descriptor.
    const bool& GetEnable() const { return mEnable; }
    void SetEnable(bool enable) { mEnable = enable; }

protected:
    // The descriptor word followed by the value's decimal digits.
    static const std::string& Describe(const char* word, unsigned int value, std::string& cache);

private:
    // A bare step, made only by the class factory, reads as the first kind.
    EncodeJobParamType mParamType = EncodeJobParamType::InsertSilenceIntro;
    bool mEnable = true;
    std::string mBaseDescriptor;
};

// Silence inserted before the sound.
class KfOoEncodeJobParamInsertSilenceIntro : public KfOoEncodeJobParamBase {
    QIV_SELKA_OBJECT(KfOoEncodeJobParamInsertSilenceIntro, "Qivx.QivKestoForge.KfCore.KfOoEncodeJobParamInsertSilenceIntro")
public:
    KfOoEncodeJobParamInsertSilenceIntro();

    // "intro" and the sample count.
    const std::string& GetDescriptor() const override { return Describe("intro", mSilenceSamples, mDescriptor); }

    const unsigned int& GetSilenceSamples() const { return mSilenceSamples; }
    void SetSilenceSamples(unsigned int samples) { mSilenceSamples = samples; }

private:
    unsigned int mSilenceSamples = 0;
    mutable std::string mDescriptor;
};

// Silence appended after the sound.
class KfOoEncodeJobParamInsertSilenceOutro : public KfOoEncodeJobParamBase {
    QIV_SELKA_OBJECT(KfOoEncodeJobParamInsertSilenceOutro, "Qivx.QivKestoForge.KfCore.KfOoEncodeJobParamInsertSilenceOutro")
public:
    KfOoEncodeJobParamInsertSilenceOutro();

    // "outro" and the sample count.
    const std::string& GetDescriptor() const override { return Describe("outro", mSilenceSamples, mDescriptor); }

    const unsigned int& GetSilenceSamples() const { return mSilenceSamples; }
    void SetSilenceSamples(unsigned int samples) { mSilenceSamples = samples; }

private:
    unsigned int mSilenceSamples = 0;
    mutable std::string mDescriptor;
};

// Drops the samples before a start position.
class KfOoEncodeJobParamTrim : public KfOoEncodeJobParamBase {
    QIV_SELKA_OBJECT(KfOoEncodeJobParamTrim, "Qivx.QivKestoForge.KfCore.KfOoEncodeJobParamTrim")
public:
    KfOoEncodeJobParamTrim();

    // "trim" and the start position.
    const std::string& GetDescriptor() const override { return Describe("trim", mStartPosition, mDescriptor); }

    // Shown "Trim Start Position".
    const unsigned int& GetStartPosition() const { return mStartPosition; }
    void SetStartPosition(unsigned int samples) { mStartPosition = samples; }

private:
    unsigned int mStartPosition = 0;
    mutable std::string mDescriptor;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore

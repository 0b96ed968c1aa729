#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "framework/objects/Selka2Object.h"

namespace QivXmlTest {

// A second base with a virtual getter: its `this` lies away from the
// object's start.
class XmlPlainMixin {
public:
    virtual ~XmlPlainMixin();
    virtual const int& GetMixed() const;
    void SetMixed(int value) { mMixed = value; }
    int mMixed = 2;
};

// Fields left out at their defaults whose getters are compiled optimised in
// a file of their own, so that even an unoptimised build reads them from
// their place: plain values side by side, a NaN default, and a getter that
// computes its value into a member of its own.
class XmlPlainNote : public Qivx::Selka::Selka2Object, public XmlPlainMixin {
    QIV_SELKA_OBJECT(XmlPlainNote, "QivTest.XmlPlainNote")
public:
    const bool& GetFlag() const;
    const short& GetSmall() const;
    const int& GetCount() const;
    const float& GetGain() const;
    const float& GetZero() const;
    const float& GetUndefined() const;
    const double& GetTime() const;
    const std::uint64_t& GetBig() const;
    const std::string& GetLabel() const;
    // Twice the count, kept in `mDoubled`.
    const int& GetDoubled() const;

    void SetFlag(bool value) { mFlag = value; }
    void SetSmall(short value) { mSmall = value; }
    void SetCount(int value) { mCount = value; }
    void SetGain(float value) { mGain = value; }
    void SetZero(float value) { mZero = value; }
    void SetUndefined(float value) { mUndefined = value; }
    void SetTime(double value) { mTime = value; }
    void SetBig(std::uint64_t value) { mBig = value; }
    void SetLabel(std::string value) { mLabel = std::move(value); }
    void SetDoubled(int value) { mCount = value / 2; }

    bool mFlag = false;
    short mSmall = 7;
    int mCount = 3;
    float mGain = 1.0f;
    float mZero = 0.0f;
    float mUndefined = std::numeric_limits<float>::quiet_NaN();
    double mTime = 0.5;
    std::uint64_t mBig = std::uint64_t{1} << 40;
    std::string mLabel = "x";
    mutable int mDoubled = 6;
};

// Registers XmlPlainNote once.
void RegisterXmlPlainNote();

} // namespace QivXmlTest

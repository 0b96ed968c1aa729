// Compiled optimised and without instrumentation (see the CMake file): these
// getters must be the plain returns of a member that release builds make.
#include "tests/framework/xml/XmlPlainNote.h"

#include <utility>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FieldBuilder.h"
#include "framework/reflection/ObjectFactory.h"

namespace QivXmlTest {

XmlPlainMixin::~XmlPlainMixin() = default;
const int& XmlPlainMixin::GetMixed() const { return mMixed; }

const bool& XmlPlainNote::GetFlag() const { return mFlag; }
const short& XmlPlainNote::GetSmall() const { return mSmall; }
const int& XmlPlainNote::GetCount() const { return mCount; }
const float& XmlPlainNote::GetGain() const { return mGain; }
const float& XmlPlainNote::GetZero() const { return mZero; }
const float& XmlPlainNote::GetUndefined() const { return mUndefined; }
const double& XmlPlainNote::GetTime() const { return mTime; }
const std::uint64_t& XmlPlainNote::GetBig() const { return mBig; }
const std::string& XmlPlainNote::GetLabel() const { return mLabel; }

const int& XmlPlainNote::GetDoubled() const
{
    mDoubled = 2 * mCount;
    return mDoubled;
}

void RegisterXmlPlainNote()
{
    static const bool registered = [] {
        using N = XmlPlainNote;
        using Qivx::Reflection::make_accessor_field;
        Qivx::Reflection::FieldMap fields;
        auto add = [&](Qivx::Reflection::Field field) {
            std::string key = field.GetKey();
            fields.emplace(std::move(key), std::move(field));
        };
        add(make_accessor_field<N>("Flag", &N::GetFlag, &N::SetFlag, true, true, {}));
        add(make_accessor_field<N>("Small", &N::GetSmall, &N::SetSmall, true, true, {}));
        add(make_accessor_field<N>("Count", &N::GetCount, &N::SetCount, true, true, {}));
        add(make_accessor_field<N>("Gain", &N::GetGain, &N::SetGain, true, true, {}));
        add(make_accessor_field<N>("Zero", &N::GetZero, &N::SetZero, true, true, {}));
        add(make_accessor_field<N>("Undefined", &N::GetUndefined, &N::SetUndefined, true, true, {}));
        add(make_accessor_field<N>("Time", &N::GetTime, &N::SetTime, true, true, {}));
        add(make_accessor_field<N>("Big", &N::GetBig, &N::SetBig, true, true, {}));
        add(make_accessor_field<N>("Label", &N::GetLabel, &N::SetLabel, true, true, {}));
        add(make_accessor_field<N>("Mixed", &N::GetMixed, &N::SetMixed, true, true, {}));
        add(make_accessor_field<N>("Doubled", &N::GetDoubled, &N::SetDoubled, true, true, {}));
        static N prototype;
        Qivx::Selka::RegisterObjectCreator(N::kTypeName, &N::Create);
        N::GetStaticTypeInfo().RegisterPrototype(&prototype);
        std::vector<Qivx::TypeInfo> bases{Qivx::TypeInfoOf<Qivx::Selka::Selka2Object>()};
        std::vector<Qivx::Attribute*> attributes;
        Qivx::RegisterClassTypeInfo(Qivx::TypeInfoOf<N>(), N::kTypeName, fields, bases, attributes, false);
        return true;
    }();
    (void)registered;
}

} // namespace QivXmlTest

#include "tests/framework/xml/XmlTestClasses.h"

#include <cstdlib>
#include <stdexcept>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FieldBuilder.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/reflection/ObjectFactory.h"
#include "tests/support/FixtureClasses.h"

namespace QivXmlTest {

using Qivx::Reflection::make_accessor_field;

const int& XmlNote::GetFragile() const
{
    if (breakFragile)
        throw Qivx::FrameworkError("fragile field");
    if (crashFragile)
        throw std::runtime_error("fragile getter");
    return mFragile;
}

void XmlNote::SetFragile(int value)
{
    if (value < 0)
        throw Qivx::FrameworkError("negative fragile");
    mFragile = value;
}

namespace {

template <class C>
void Register(Qivx::Reflection::FieldMap fields, std::vector<Qivx::TypeInfo> bases)
{
    static C prototype;
    Qivx::Selka::RegisterObjectCreator(C::kTypeName, &C::Create);
    C::GetStaticTypeInfo().RegisterPrototype(&prototype);
    std::vector<Qivx::Attribute*> attributes;
    Qivx::RegisterClassTypeInfo(Qivx::TypeInfoOf<C>(), C::kTypeName, fields, bases, attributes, false);
}

void Add(Qivx::Reflection::FieldMap& fields, Qivx::Reflection::Field field)
{
    std::string key = field.GetKey();
    fields.emplace(std::move(key), std::move(field));
}

} // namespace

void RegisterXmlTestClasses()
{
    static const bool registered = [] {
        QivTest::RegisterFixtureClasses();
        using N = XmlNote;
        Qivx::Reflection::FieldMap fields;
        Add(fields, make_accessor_field<N>("Label", &N::GetLabel, &N::SetLabel, true, {}));
        Add(fields, make_accessor_field<N>("Comment", &N::GetComment, &N::SetComment, true, {}));
        Add(fields, make_accessor_field<N>("Level", &N::GetLevel, &N::SetLevel, true, {}));
        Add(fields, make_accessor_field<N>("Hidden", &N::GetHidden, &N::SetHidden, false, {}));
        Add(fields, make_accessor_field<N>("Link", &N::GetLink, &N::SetLink, true, {}));
        Add(fields, make_accessor_field<N>("Fragile", &N::GetFragile, &N::SetFragile, true, {}));
        Add(fields, Qivx::Reflection::make_accessor_field_getter<N>("Computed", &N::GetComputed));
        const Qivx::TypeInfo base = Qivx::TypeInfoOf<Qivx::Selka::Selka2Object>();
        Register<XmlNote>(std::move(fields), {base});
        Register<XmlSubNote>({}, {Qivx::TypeInfoOf<XmlNote>(), base});
        return true;
    }();
    (void)registered;
}

std::string FixturePath(const std::string& name)
{
    const char* root = std::getenv("QIV_TEST_FIXTURES");
    return std::string(root != nullptr ? root : "tests/fixtures") + "/" + name;
}

} // namespace QivXmlTest

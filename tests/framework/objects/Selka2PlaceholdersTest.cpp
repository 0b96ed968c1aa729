#include "framework/objects/Selka2Placeholders.h"

#include <gtest/gtest.h>

#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FieldBuilder.h"
#include "tests/support/TreeBuilder.h"

namespace {

using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

// Registered only once the test has deleted one of its objects, as a class
// that a test program registers late is.
class LatePartner : public Selka2Object {
    QIV_SELKA_OBJECT(LatePartner, "QivTest.LatePartner")
public:
    using PartnerPtr = Selka2Object*;
    const PartnerPtr& GetPartner() const { return partner; }
    void SetPartner(PartnerPtr value) { partner = value; }
    PartnerPtr partner = nullptr;
};

void RegisterLatePartner()
{
    Qivx::Reflection::FieldMap fields;
    fields.emplace("Partner", Qivx::Reflection::make_accessor_field<LatePartner>(
                                  "Partner", &LatePartner::GetPartner, &LatePartner::SetPartner, true, {}));
    std::vector<Qivx::TypeInfo> bases = {TypeInfoOf<Selka2Object>()};
    std::vector<Qivx::Attribute*> attributes;
    Qivx::RegisterClassTypeInfo(TypeInfoOf<LatePartner>(), LatePartner::kTypeName, fields, bases, attributes, false);
}

TEST(Selka2PlaceholdersTest, AnUnresolvedPlaceholderGoesWithItsTreeAlsoWhenItsClassWasRegisteredAfterOneWasDeleted)
{
    Qivx::Selka::RegisterSelka2ObjectClass();
    // Deleting a tree looks up its classes' reference fields; this class has
    // none yet.
    QivTest::OwnedTree(new LatePartner).reset();
    RegisterLatePartner();

    QivTest::OwnedTree root(new LatePartner);
    auto* holder = static_cast<LatePartner*>(root.get());
    holder->SetPartner(new LatePartner); // in no tree: what a read leaves unresolved
    Qivx::Selka::DeleteUnresolvedPlaceholders(root.get());
    EXPECT_EQ(holder->GetPartner(), nullptr) << "the placeholder was neither freed nor let go";
}

} // namespace

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfModelClasses.h"
#include "model/KfOoAction.h"
#include "model/KfOoBase.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoTrack.h"
#include "registry/KfLocalizeMessageSets.h"
#include "registry/KfMessageCatalogue.h"

using namespace Qivx::Zel2::QivKestoForge;
using Qivx::TypeInfo;
using Qivx::TypeInfoOf;

namespace {

template <class C>
void ExpectOneRecord()
{
    const TypeInfo owner = C::GetStaticTypeInfo();
    EXPECT_EQ(owner, TypeInfoOf<C>());
    EXPECT_EQ(owner.Hash(), TypeInfoOf<C>().Hash());
    EXPECT_TRUE(owner.IsClass());
    EXPECT_FALSE(owner.IsPointer() || owner.IsEnum());
}

} // namespace

TEST(KfStaticTypeRecordsTest, EveryClassAnswersOneRecordThroughEachAccessor)
{
    using namespace KfCore;
    std::size_t interfaces = 0;
    std::set<std::size_t> hashes;
    for (const KfModelClass& row : GetModelClasses()) {
        SCOPED_TRACE(row.typeName);
        EXPECT_TRUE(row.type.IsClass());
        hashes.insert(row.type.Hash());
        if (row.isInterface) {
            ++interfaces;
            continue;
        }
        std::unique_ptr<Qivx::Selka::Selka2Object> object(row.creator());
        EXPECT_EQ(object->GetTypeInfo(), row.type);
        EXPECT_EQ(object->GetTypeInfo().Hash(), row.type.Hash());
    }
    EXPECT_EQ(GetModelClasses().size(), 245u);
    EXPECT_EQ(interfaces, 12u);
    EXPECT_EQ(hashes.size(), 245u);

    ExpectOneRecord<KfOoBase>();
    ExpectOneRecord<KfOoActionApplyDspBusSnapshot>();
    ExpectOneRecord<KfOoBeatSync>();
    ExpectOneRecord<KfOoCueSynthTrack>();
    ExpectOneRecord<IKfOoColor>();
    ExpectOneRecord<IKfOoFileInfo>();
}

TEST(KfStaticTypeRecordsTest, PointerAndEnumRecordsCarryTheirFlags)
{
    using namespace KfCore;
    const TypeInfo& pointer = TypeInfoOf<KfOoBlock*>();
    EXPECT_NE(pointer, TypeInfoOf<KfOoBlock>());
    EXPECT_TRUE(pointer.IsPointer());
    EXPECT_FALSE(pointer.IsClass() || pointer.IsEnum());
    EXPECT_EQ(pointer.GetPointeeType(), TypeInfoOf<KfOoBlock>().GetType());

    const TypeInfo& curve = TypeInfoOf<CurveType>();
    EXPECT_TRUE(curve.IsEnum());
    EXPECT_FALSE(curve.IsClass() || curve.IsPointer());
    EXPECT_EQ(curve.GetPointeeType(), curve.GetType());
}

TEST(KfStaticTypeRecordsTest, ConcurrentFirstRequestsShareOneRecord)
{
    struct FirstAskedByThreads {};
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<const TypeInfo*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = &TypeInfoOf<FirstAskedByThreads>();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const TypeInfo* record : seen)
        EXPECT_EQ(record, seen.front());
}

TEST(KfStaticTypeRecordsTest, MessageSetsAreDistinctEnumRecords)
{
    std::vector<const TypeInfo*> records;
    std::set<std::size_t> hashes;
#define QIV_TEST_MESSAGE_SET(Scope, Set)                                   \
    {                                                                      \
        const TypeInfo& record = KfLocalize::Scope::Set##Type;             \
        EXPECT_EQ(record, TypeInfoOf<KfLocalize::Scope::Set>()) << #Set;   \
        EXPECT_TRUE(record.IsEnum()) << #Set;                              \
        records.push_back(&record);                                        \
        hashes.insert(record.Hash());                                      \
    }
    QIV_KF_MESSAGE_SETS(QIV_TEST_MESSAGE_SET)
#undef QIV_TEST_MESSAGE_SET
    EXPECT_EQ(records.size(), 69u);
    EXPECT_EQ(hashes.size(), 69u);

    EXPECT_EQ(KfLocalize::kLocaleNameChinese, "zh_CN");
    EXPECT_EQ(KfLocalize::kLocaleNameJapanese, "ja_JP");
}

TEST(KfStaticTypeRecordsTest, TwoMessageSetsMayUseTheSameId)
{
    using Qivx::SprockQt::Attributes::LocalizeTextAttribute;
    Qivx::SprockQt::Attributes::SetLocalizeLanguage("en_US");
    KfLocalize::MakeLocalizedTexts();
    const std::string search = LocalizeTextAttribute::GetTextStd(KfLocalize::KfLocalizeViews::SearchTypesType, 0);
    const std::string tag = LocalizeTextAttribute::GetTextStd(KfLocalize::KfLocalizeViews::SelectorTagType, 0);
    EXPECT_FALSE(search.empty());
    EXPECT_FALSE(tag.empty());
    EXPECT_NE(search, tag);
    Qivx::SprockQt::Attributes::SetLocalizeLanguage("");
}

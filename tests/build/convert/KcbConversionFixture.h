#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "build/convert/KfMakeKcb.h"
#include "build/tables/KcbHeaderTable.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoProject.h"
#include "registry/KfBuildMessageTexts.h"
#include "tests/support/TreeBuilder.h"

namespace KcbTest {

namespace Kf = Qivx::Zel2::QivKestoForge;
namespace KfCore = Qivx::Zel2::QivKestoForge::KfCore;
namespace Tom = Qivx::Zel2::QivKestoForge::KfTomObjects;
namespace Kcb = Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem;

// A project with one cue sheet built in memory, and an item of a running
// conversion whose channels record what reaches them.
class KcbConversionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Kf::KfLocalize::KfLocalizeBuilds::RegisterBuildMessages();
        Qivx::SprockQt::Attributes::SetLocalizeLanguage("en_US");
    }
    static void TearDownTestSuite() { Qivx::SprockQt::Attributes::SetLocalizeLanguage(""); }

    KcbConversionTest()
        : root_(QivTest::AddNode(nullptr, "Root")),
          project(QivTest::AddNode<KfCore::KfOoProjectV2>(root_.get(), "Project")),
          sheet(QivTest::AddNode<KfCore::KfOoCueSheet>(root_.get(), "Sheet")),
          config(Kf::KfMakeBinary::ConfigItem::NewTomConfigRoot())
    {
    }

    // A node with a fresh unique id.
    template <class T>
    T* Add(Qivx::Selka::Selka2Object* parent, const std::string& name)
    {
        T* node = QivTest::AddNode<T>(parent, name);
        if constexpr (std::is_base_of_v<KfCore::KfOoBase, T>) {
            qiv_uuid id;
            qiv_uuid::Create(id);
            node->SetOoUniqId(id);
        }
        return node;
    }
    KfCore::KfOoCueSynthCue* AddCue(Qivx::Selka::Selka2Object* parent, const std::string& name, unsigned int id)
    {
        auto* cue = Add<KfCore::KfOoCueSynthCue>(parent, name);
        cue->SetCueID(id);
        return cue;
    }

    // A maker whose channels record.
    Kcb::KfMakeKcb Maker()
    {
        Kcb::KfMakeKcb maker(project);
        maker.OnError = [this](const std::string& text) { errors.push_back(text); };
        maker.OnWarning = [this](const std::string& text) { warnings.push_back(text); };
        maker.OnInfo = [this](const std::string& text) { infos.push_back(text); };
        return maker;
    }
    std::shared_ptr<Tom::KfTomCueSheet> Build(Kcb::KfMakeKcb& maker)
    {
        return maker.MakeTomCueSheet(sheet, config, project, nullptr, {});
    }
    std::shared_ptr<Tom::KfTomCueSheet> Build()
    {
        Kcb::KfMakeKcb maker = Maker();
        return Build(maker);
    }

    // The binary of a built cue sheet for a target of type 1; empty, with
    // the table errors recorded, when it cannot be written.
    std::vector<std::uint8_t> WriteKcb(const std::shared_ptr<Tom::KfTomCueSheet>& result)
    {
        config->SetTargetType(1);
        Qivx::Zel2::TomToBinary::BinaryMessageCallbacks callbacks;
        callbacks.error = [this](const std::string& text) { tableErrors.push_back(text); };
        return Qivx::Zel2::TomToBinary::ConvertKcb(callbacks, {}, {}, result, config, 0);
    }

    // An item of a conversion in progress on a fresh cue sheet.
    Kcb::KfMakeKcbItemBase& Item()
    {
        if (!item_) {
            item_ = std::make_unique<Kcb::KfMakeKcb::MakeKcbPropertys>(project);
            tomSheet = Kf::KfMakeBinary::ConfigItem::NewTomCueSheetRoot();
            item_->SetCueSheet(tomSheet);
            item_->SetConfig(config);
            item_->SetMessageCallback([this](const std::string& text) { errors.push_back(text); });
            item_->SetWarningCallback([this](const std::string& text) { warnings.push_back(text); });
        }
        return *item_;
    }
    bool Succeeded() { return Item().GetProperties()->Succeeded; }

    QivTest::OwnedTree root_;
    KfCore::KfOoProjectV2* project;
    KfCore::KfOoCueSheet* sheet;
    std::shared_ptr<Tom::KfTomConfig> config;
    std::shared_ptr<Tom::KfTomCueSheet> tomSheet;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> infos;
    std::vector<std::string> tableErrors;

private:
    std::unique_ptr<Kcb::KfMakeKcb::MakeKcbPropertys> item_;
};

} // namespace KcbTest

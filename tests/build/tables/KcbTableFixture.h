#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "build/tables/KcbCommandTables.h"
#include "build/tables/KcbHeaderTable.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"
#include "tests/build/support/UtfTableReader.h"
#include "tests/build/support/UtfWriteRead.h"

// A cue sheet built by hand and written as a whole cue-sheet binary, whose
// nested tables the tests read back through the tests' own reader.
namespace QivTest {

class KcbTableFixture : public ::testing::Test {
protected:
    using Bytes = Qivx::Zel2::TomToBinary::Bytes;
    using KfTomCueSheet = Qivx::Zel2::QivKestoForge::KfTomObjects::KfTomCueSheet;
    using KfTomCommand = Qivx::Zel2::QivKestoForge::KfTomObjects::KfTomCommand;

    KcbTableFixture()
    {
        cueSheet = std::make_shared<KfTomCueSheet>();
        cueSheet->SetName("Sheet");
        // A cue sheet without id shares its first synth command row.
        cueSheet->GetKcbGuid().data1 = 0x5EE7;
        config = std::make_shared<Qivx::Zel2::QivKestoForge::KfTomObjects::KfTomConfig>();
        config->SetTargetType(1);
        callbacks.error = [this](const std::string& text) { errors.push_back(text); };
    }

    // An object that lives as long as the test.
    template <class T>
    T* New()
    {
        auto object = std::make_unique<T>();
        T* raw = object.get();
        objects_.push_back(std::move(object));
        return raw;
    }

    // A command list whose stream is not empty in any build.
    std::vector<KfTomCommand*> Commands(std::int32_t value)
    {
        auto* command = New<KfTomCommand>();
        command->SetCode(34);
        command->SetIntParams({value});
        return {command};
    }

    Bytes Convert(Qivx::Zel2::TomToBinary::BinaryVersion kcb = {}, std::int32_t type = 0,
                  Qivx::Zel2::TomToBinary::BinaryVersion kcf = {})
    {
        return Qivx::Zel2::TomToBinary::ConvertKcb(callbacks, kcf, kcb, cueSheet, config, type);
    }

    // The header of the binary; fails the test when nothing was written.
    UtfReadTable Header(Qivx::Zel2::TomToBinary::BinaryVersion kcb = {}, std::int32_t type = 0,
                        Qivx::Zel2::TomToBinary::BinaryVersion kcf = {})
    {
        const Bytes bytes = Convert(kcb, type, kcf);
        EXPECT_FALSE(bytes.empty()) << (errors.empty() ? std::string() : errors.front());
        return ReadUtfTable(bytes);
    }

    // A maker that shares the settings a converter would give it, writing
    // into a header of the one column it fills.
    template <class Maker>
    UtfReadTable RunMaker(const char* column, Qivx::Zel2::TomToBinary::BinaryVersion kcb = {}, std::int32_t type = 0)
    {
        using namespace Qivx::Zel2::TomToBinary;
        MakeBinaryTable::MakeBinaryTableBase base;
        base.propertys = std::make_shared<MakeBinaryTable::Propertys>();
        EXPECT_TRUE(DefineCommandTables(*base.propertys, kcb));
        base.kcbVersion = kcb;
        base.binaryType = type;
        base.folding = type == 0 ? 1 : 0;
        base.encodingName = "utf-8";
        QivUtfDefScript header;
        const MakeBinaryTable::DataCellsGuard cells(header);
        EXPECT_TRUE(header.DefineColumns(MakeColumnList("Header", {{column, kUtfData}})));
        Maker(base).Make(*cueSheet, header);
        const UtfReadTable read = WriteAndRead(header).table;
        return read.At(0, column).size == 0 ? UtfReadTable{} : read.Nested(0, column);
    }

    UtfReadTable Nested(const UtfReadTable& header, const char* column) const { return header.Nested(0, column); }

    static std::vector<std::uint16_t> U16s(const std::vector<std::uint8_t>& bytes)
    {
        std::vector<std::uint16_t> values;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            values.push_back(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]));
        return values;
    }

    std::shared_ptr<KfTomCueSheet> cueSheet;
    std::shared_ptr<Qivx::Zel2::QivKestoForge::KfTomObjects::KfTomConfig> config;
    Qivx::Zel2::TomToBinary::BinaryMessageCallbacks callbacks;
    std::vector<std::string> errors;

private:
    std::vector<std::unique_ptr<Qivx::Zel2::QivKestoForge::KfTomObjects::KfTomBase>> objects_;
};

} // namespace QivTest

#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "build/tables/KcfHeaderTable.h"
#include "build/tom/KfTomConfig.h"
#include "tests/build/support/UtfTableReader.h"

// A configuration built by hand and written as a whole configuration binary,
// whose nested tables the tests read back through the tests' own reader.
namespace QivTest {

class KcfTableFixture : public ::testing::Test {
protected:
    using Bytes = Qivx::Zel2::TomToBinary::Bytes;
    using BinaryVersion = Qivx::Zel2::TomToBinary::BinaryVersion;
    using KfTomConfig = Qivx::Zel2::QivKestoForge::KfTomObjects::KfTomConfig;
    using KfTomCommand = Qivx::Zel2::QivKestoForge::KfTomObjects::KfTomCommand;
    using KfTomStringValue = Qivx::Zel2::QivKestoForge::KfTomObjects::KfTomStringValue;

    KcfTableFixture() : config(std::make_shared<KfTomConfig>())
    {
        config->SetTargetType(1);
        config->SetName("Config");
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

    KfTomStringValue* Text(const std::string& text)
    {
        auto* value = New<KfTomStringValue>();
        value->SetStringValue(text);
        return value;
    }

    // A command list whose stream is not empty.
    std::vector<KfTomCommand*> Commands(std::int32_t value)
    {
        auto* command = New<KfTomCommand>();
        command->SetCode(34);
        command->SetIntParams({value});
        return {command};
    }

    Bytes Convert(BinaryVersion kcf = {}, std::int32_t type = 0, BinaryVersion kcb = {})
    {
        return Qivx::Zel2::TomToBinary::ConvertKcf(callbacks, kcf, kcb, config, type);
    }

    // The header of the binary; fails the test when nothing was written.
    UtfReadTable Header(BinaryVersion kcf = {}, std::int32_t type = 0, BinaryVersion kcb = {})
    {
        const Bytes bytes = Convert(kcf, type, kcb);
        EXPECT_FALSE(bytes.empty()) << (errors.empty() ? std::string() : errors.front());
        return bytes.empty() ? UtfReadTable{} : ReadUtfTable(bytes);
    }

    // A nested table of the binary; an empty table for a cell without bytes.
    UtfReadTable Table(const char* column, BinaryVersion kcf = {}, std::int32_t type = 0, BinaryVersion kcb = {})
    {
        const UtfReadTable header = Header(kcf, type, kcb);
        if (header.rows.empty() || header.At(0, column).size == 0)
            return {};
        return header.Nested(0, column);
    }

    // The first error of a conversion that must write nothing.
    std::string Refused(BinaryVersion kcf = {}, std::int32_t type = 0)
    {
        errors.clear();
        EXPECT_TRUE(Convert(kcf, type).empty());
        return errors.empty() ? std::string() : errors.front();
    }

    static std::vector<std::uint16_t> U16s(const std::vector<std::uint8_t>& bytes)
    {
        std::vector<std::uint16_t> values;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            values.push_back(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]));
        return values;
    }

    static std::vector<std::uint8_t> FloatBytes(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
    }

    // Values of one column, row by row.
    static std::vector<std::uint64_t> Column(const UtfReadTable& table, const char* column)
    {
        std::vector<std::uint64_t> values;
        for (std::size_t row = 0; row < table.RowCount(); ++row)
            values.push_back(table.At(row, column).Uint());
        return values;
    }

    static std::vector<std::string> Names(const UtfReadTable& table)
    {
        std::vector<std::string> names;
        for (const auto& column : table.columns)
            names.push_back(column.name);
        return names;
    }

    std::shared_ptr<KfTomConfig> config;
    Qivx::Zel2::TomToBinary::BinaryMessageCallbacks callbacks;
    std::vector<std::string> errors;

private:
    std::vector<std::unique_ptr<Qivx::Zel2::QivKestoForge::KfTomObjects::KfTomBase>> objects_;
};

} // namespace QivTest

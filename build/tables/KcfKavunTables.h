#pragma once

#include "build/tables/MakeBinaryTableBase.h"
#include "build/tom/KfTomConfig.h"

// Ducking between categories, the work area of the categories' cue limits,
// and the game variables with their names.
namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

class MakeKcfKavunTable : public MakeBinaryTableBase {
public:
    explicit MakeKcfKavunTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeKcfKavunTable() override;

    // "KavunTable"; `categories` gives the rows of the category table.
    void MakeTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header,
                   const QivKestoForge::KfTomObjects::KfTomCategory::List& categories);
    void WriteKavunRow(QivUtfDefScript& table, std::uint32_t row, const QivKestoForge::KfTomObjects::KfTomKavun& kavun,
                       const QivKestoForge::KfTomObjects::KfTomCategory::List& categories) const;
};

class MakeCueLimitWorkTable : public MakeBinaryTableBase {
public:
    explicit MakeCueLimitWorkTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeCueLimitWorkTable() override;

    // "NumCueLimitListWorks", "NumCueLimitNodeWorks" and the zero-filled
    // "CueLimitWorkTable" sized for the target's pointers.
    void MakeTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header,
                   std::int32_t targetPointerSize);

    // Bytes of the work area; 0 without list works.
    static std::uint32_t WorkSize(std::uint32_t lists, std::uint32_t nodes, std::int32_t targetPointerSize);
};

class MakeGameVariableTable : public MakeBinaryTableBase {
public:
    explicit MakeGameVariableTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeGameVariableTable() override;

    // "GameVariableTable" (never folded) and "GameVariableNameTable".
    void MakeTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);
    // The same with every default value 0, for the identifying digest.
    void MakePartTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);
    void MakeNameTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);

private:
    void MakeVariableTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header,
                           bool withDefaults);
};

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable

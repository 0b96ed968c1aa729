#pragma once

#include "build/tables/MakeBinaryTableBase.h"

namespace Qivx::Zel2::TomToBinary {

// The "@UTF" table name of a cue-sheet command table.
const char* KcbCommandTableName(MakeBinaryTable::KcbCommandTable table);

// Defines and names the eight command tables of the record; false when the
// "Command" schema yields nothing for the version.
bool DefineCommandTables(MakeBinaryTable::Propertys& record, const BinaryVersion& kcbVersion);

// Whether every command table and the shared track and block tables can be
// addressed by 16-bit rows (0xFFFF being "none"); the first that cannot is
// reported through the error callback.
bool CheckCommandTableRows(const MakeBinaryTable::MakeBinaryTableBase& converter);

// Frees the data cells of the record's shared tables when the scope ends.
class SharedTablesGuard {
public:
    explicit SharedTablesGuard(MakeBinaryTable::Propertys& record) : record_(record) {}
    ~SharedTablesGuard();
    SharedTablesGuard(const SharedTablesGuard&) = delete;
    SharedTablesGuard& operator=(const SharedTablesGuard&) = delete;

private:
    MakeBinaryTable::Propertys& record_;
};

} // namespace Qivx::Zel2::TomToBinary
